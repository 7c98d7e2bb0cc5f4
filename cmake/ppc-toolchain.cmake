# Cross build for the unit's processor: 32-bit big-endian PowerPC Linux,
# with Debian's g++-powerpc-linux-gnu and libc6-dev-powerpc-cross.
# Test programs run under qemu-ppc (qemu-user), so gtest_discover_tests and
# ctest work as on the host:
#   cmake -S . -B build-ppc -DCMAKE_TOOLCHAIN_FILE=cmake/ppc-toolchain.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(PPC_TRIPLE powerpc-linux-gnu)
set(PPC_SYSROOT /usr/${PPC_TRIPLE})

set(CMAKE_C_COMPILER ${PPC_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PPC_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH ${PPC_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# 64-bit atomics are library calls on 32-bit PowerPC; last on the link line.
set(CMAKE_C_STANDARD_LIBRARIES_INIT "-latomic")
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "-latomic")

find_program(PPC_QEMU qemu-ppc REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PPC_QEMU} -L ${PPC_SYSROOT})
