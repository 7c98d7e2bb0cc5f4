// Which build of the class library this is. The library is compiled twice
// from one tree: the application's build (CLASSLIB_APP, target classlib_app,
// linked into matrixapp) and the console menu's build (CLASSLIB_MENU, target
// classlib_menu, linked into menu). CMake defines exactly one of them for the
// library and for everything that links it.
//
// The builds differ in named places only: small differences are written
// under `#if CLASSLIB_APP` / `#if CLASSLIB_MENU` in the shared sources, and a
// class that exists in one build only lives in that build's folder (lib/app/,
// lib/menu/). Since the same names get different layouts, the two builds are
// never linked into one program (lib/ClassLibBuild.cmake refuses it).
#pragma once

#if defined(CLASSLIB_APP) == defined(CLASSLIB_MENU)
#error "define exactly one of CLASSLIB_APP and CLASSLIB_MENU (link classlib_app or classlib_menu)"
#endif

namespace classlib {

#ifdef CLASSLIB_APP
inline constexpr bool kAppBuild = true;
#else
inline constexpr bool kAppBuild = false;
#endif
inline constexpr bool kMenuBuild = !kAppBuild;

}  // namespace classlib
