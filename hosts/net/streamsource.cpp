/*
 * Pulls records out of a decoder that is fed whatever the stream hands over. fetch() and ready()
 * both ask the decoder first and turn to take() when it wants more, fetch() waiting for bytes and
 * ready() not. A record that ready() decodes early sits in the stash, and fetch() hands it out
 * before decoding further, or records would change order.
 */
#include "hosts/net/streamsource.h"

namespace net {

bool StreamSource::take(bool wait)
{
    bytes.clear();
    const bool open = more(bytes, wait);
    if (!bytes.empty()) {
        decoder.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return true;
    }
    // Bytes that come together with the end are fed first; a later take() that brings nothing
    // closes the decoder.
    if (!open) {
        decoder.close();
        return true;
    }
    return false;
}

bool StreamSource::fetch(replay::Record& record)
{
    if (stashed) {
        record = stash;
        stashed = false;
        return true;
    }
    for (;;) {
        switch (decoder.next(record)) {
        case replay::Decoder::Result::record:
            return true;
        case replay::Decoder::Result::more:
            lastwait = std::chrono::steady_clock::now();
            take(true);
            break;
        case replay::Decoder::Result::finished:
            finish(decoder.ended() ? Ending::whole : Ending::cut, decoder.cut());
            return false;
        case replay::Decoder::Result::failed:
            finish(Ending::broken, decoder.error());
            return false;
        }
    }
}

bool StreamSource::ready()
{
    while (!stashed) {
        switch (decoder.next(stash)) {
        case replay::Decoder::Result::record:
            stashed = true;
            break;
        case replay::Decoder::Result::more:
            if (!take(false)) {
                return false;
            }
            break;
        case replay::Decoder::Result::finished:
        case replay::Decoder::Result::failed:
            return true; // fetch() says so at once
        }
    }
    return true;
}

} // namespace net
