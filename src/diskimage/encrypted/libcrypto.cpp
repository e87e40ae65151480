#include "diskimage/encrypted/libcrypto.h"
#include "diskimage/io/error.h"

#include <dlfcn.h>
#include <string>

namespace diskimage::encrypted {

namespace {

LibCrypto load() {
  // The library these headers belong to, named by its ABI version.
  void *library = ::dlopen(VELMORA_LIBCRYPTO, RTLD_NOW | RTLD_LOCAL);
  if (!library)
    throw Error(std::string("encryption needs OpenSSL's libcrypto, which cannot be loaded: ") +
                ::dlerror());
  LibCrypto functions{};
#define VELMORA_LIBCRYPTO_LOOKUP(name)                                                             \
  functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));                   \
  if (!functions.name)                                                                             \
    throw Error("OpenSSL's libcrypto lacks " #name);
  VELMORA_LIBCRYPTO_FUNCTIONS(VELMORA_LIBCRYPTO_LOOKUP)
#undef VELMORA_LIBCRYPTO_LOOKUP
  return functions;
}

} // namespace

const LibCrypto &libcrypto() {
  static const LibCrypto functions = load();
  return functions;
}

} // namespace diskimage::encrypted
