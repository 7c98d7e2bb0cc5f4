# classlib_mark_build(TARGET BUILD): marks TARGET as the class library's
# build BUILD (app or menu). Its users compile with CLASSLIB_APP or
# CLASSLIB_MENU (lib/lang/Build.h), and CMake refuses at generate time any target
# whose link closure holds two different builds: they give the same names
# different layouts, so one program with both would break silently.
function(classlib_mark_build target build)
  string(TOUPPER ${build} upper)
  target_compile_definitions(${target} PUBLIC CLASSLIB_${upper}=1)
  set_target_properties(${target} PROPERTIES
    INTERFACE_CLASSLIB_BUILD ${build}
    COMPATIBLE_INTERFACE_STRING CLASSLIB_BUILD)
endfunction()
