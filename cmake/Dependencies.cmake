# Locates the libraries the project builds against. Debian 12 provides Boost
# (Boost.Python for Python 3.11 included); on Debian 13, and in `pip install`'s own build
# environment, Boost comes from the cmeel-boost wheel, whose prefix lives in a folder of the
# interpreter's path (site-packages, or the build environment that pip adds to it).
find_package(Python 3.11 REQUIRED COMPONENTS Interpreter Development.Module)

execute_process(
  COMMAND ${Python_EXECUTABLE} -c
    "import os, sys; print(next((p for p in sys.path if os.path.isdir(os.path.join(p, 'cmeel.prefix'))), ''))"
  OUTPUT_VARIABLE TORMO_CMEEL_SITE OUTPUT_STRIP_TRAILING_WHITESPACE)
if(TORMO_CMEEL_SITE)
  list(APPEND CMAKE_PREFIX_PATH "${TORMO_CMEEL_SITE}/cmeel.prefix")
endif()

find_package(Boost 1.74 REQUIRED CONFIG)
if(TORMO_BUILD_PYTHON)
  find_package(Boost 1.74 REQUIRED CONFIG COMPONENTS python${Python_VERSION_MAJOR}${Python_VERSION_MINOR})
endif()
if(TORMO_BUNDLED_CAPNP)
  include(cmake/BundledCapnProto.cmake)
else()
  # Cap'n Proto's package configuration probes libatomic with a C program (in C++ the probe
  # clashes with the compiler's built-in and fails).
  enable_language(C)
  find_package(CapnProto CONFIG REQUIRED)
endif()
find_package(Threads REQUIRED)

# The libraries reach Cap'n Proto through tormo_capnp_rpc: Debian's shared libraries, or, in a
# target whose TORMO_OWN_CAPNP property is on (the Python module), a copy of its own
# (cmake/ModuleCapnProto.cmake).
add_library(tormo_capnp_rpc INTERFACE)
target_link_libraries(tormo_capnp_rpc INTERFACE
  "$<IF:$<BOOL:$<TARGET_PROPERTY:TORMO_OWN_CAPNP>>,tormo_own_capnp_rpc,CapnProto::capnp-rpc>")
if(TORMO_BUILD_PYTHON AND TORMO_MODULE_OWN_CAPNP AND NOT TORMO_BUNDLED_CAPNP)
  include(cmake/ModuleCapnProto.cmake)
endif()

if(TORMO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(OpenSSL REQUIRED)  # MD5, to derive schema node ids in the schema tests
  include(GoogleTest)
endif()
if(TORMO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
