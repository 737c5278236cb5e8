// One run of the program in the page: hands this instance of the module to the page (page.js),
// which starts a fresh instance for every run.
Module.preRun = [function () {
    Page.begin({
        module: Module,
        FS: FS,
        IDBFS: IDBFS,
        heap: function () { return HEAPU8; },
        addRunDependency: addRunDependency,
        removeRunDependency: removeRunDependency,
    });
}];
Module.onAbort = function (what) { Page.stopped(what); };
Module.instantiateWasm = function (imports, receive) {
    Page.instantiate(imports).then(function (instance) { receive(instance); }, function (error) { Page.stopped(error); });
    return {};
};
