// Included once by a plug-in that links the C++ library statically: that
// library keeps an emergency pool for exceptions, allocated when the file is
// loaded; give it back when the host unloads the file, or every load and
// unload (clear mex) leaks it. Never with a shared C++ library, whose pool
// belongs to the whole process.
#pragma once

#if defined(COLLJAC_STATIC_RUNTIME)
namespace __gnu_cxx {
void __freeres() noexcept;
}
__attribute__((destructor)) static void colljac_release_cxx_runtime() { __gnu_cxx::__freeres(); }
#endif
