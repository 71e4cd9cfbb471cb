#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The fuzz targets are plain functions so that the libFuzzer drivers and the regression test
// (which replays the corpus under the normal compiler) run exactly the same code.
namespace zentrova::fuzz {

// A broken invariant is a finding: abort, so the fuzzer keeps the input and a test fails.
inline void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

void pusherDecode(const std::uint8_t *data, std::size_t size);
void dispatchPath(const std::uint8_t *data, std::size_t size);
void restBodies(const std::uint8_t *data, std::size_t size);
void tokenEncoding(const std::uint8_t *data, std::size_t size);
void httpAnswer(const std::uint8_t *data, std::size_t size);
void wsClose(const std::uint8_t *data, std::size_t size);
void deviceFile(const std::uint8_t *data, std::size_t size);
void tokenUnit(const std::uint8_t *data, std::size_t size);
// Needs a QGuiApplication (made when there is none) and draws offscreen when no platform is set.
void panelTexts(const std::uint8_t *data, std::size_t size);

} // namespace zentrova::fuzz
