#pragma once
// Just enough JSON for the runner's state: objects, arrays, strings, whole numbers and null.

#include <string>
#include <vector>

struct Json {
    bool null = false;
    long long number = 0;
    std::string text;
    std::vector<std::string> names; // of an object's members, in the order of `items`
    std::vector<Json> items;

    // The member called `name`; throws when there is none.
    const Json& operator[](const std::string& name) const;
    const Json& operator[](std::size_t i) const { return items.at(i); }
    bool has(const std::string& name) const;
};

// Reads the JSON text; throws std::runtime_error on text it cannot read.
Json parsejson(const std::string& text);
