# The libraries the engine, the binding and the host stand-in link against; included
# by the main project and by the fuzz project (fuzz/), which builds the engine again.
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc data)
find_package(Boost REQUIRED COMPONENTS date_time system)
find_package(Threads REQUIRED)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(LOG4CPLUS REQUIRED IMPORTED_TARGET log4cplus)
