// The entry of the movie module (built with platform/movie_decoder.cpp).
#include "platform/media_module.h"

#include <utility>

namespace {

// Releases ownership of the opened stream to the caller as a raw pointer; Close hands it back to
// the same deleter that owns it here.
MovieStream* Open(std::unique_ptr<MovieSource> source, const std::string& name, int32_t width, int32_t height) {
  return MovieStreamOpen(std::move(source), name, width, height).release();
}

void Close(MovieStream* stream) { MovieStreamDeleter()(stream); }

const MovieModuleApi kApi{kMediaModuleVersion, MovieDecoderAvailable, Open, Close, MovieStreamNext, MovieWriteSolid};

}  // namespace

// Exported with C linkage and default visibility so that a loader can find the table by this name;
// the table is static, so the pointer stays valid for the whole process.
extern "C" __attribute__((visibility("default"))) const MovieModuleApi* ZuvoMovieModuleApi() { return &kApi; }
