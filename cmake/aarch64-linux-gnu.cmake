# Cross build for 64-bit ARM (a Raspberry Pi 3, 4 or 5 under 64-bit Debian) on a Debian 12
# amd64 machine, with Debian's multiarch packages (scripts/setup --arm64 installs them):
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The :arm64 libraries live beside the native ones, in /usr/lib/aarch64-linux-gnu and
# /usr/include/aarch64-linux-gnu, so the system root stays /. Qt's own tools (moc) stay
# amd64. Programs the build runs (the manual page and icon writers, the tests' discovery)
# run under qemu-user; ctest runs the tests the same way.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The emulator for every program of the build: `qemu-aarch64-static` of qemu-user-static,
# with the arm64 dynamic loader and libraries found in their multiarch places.
find_program(VANTREL_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_QEMU_AARCH64})

# Programs (Qt's tools, gzip, dpkg-shlibdeps) from the build machine; libraries and CMake
# packages are found in the aarch64-linux-gnu folders through CMAKE_LIBRARY_ARCHITECTURE.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config (libmosquitto) reads the arm64 .pc files, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Qt's cross build takes moc and the other tools from the build machine's Qt.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# The Debian package is for arm64 (cmake/Package.cmake).
set(VANTREL_DEB_ARCHITECTURE arm64)
