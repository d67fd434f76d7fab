# Read into the build of the module's own Cap'n Proto (cmake/ModuleCapnProto.cmake), right after
# its project() call: once the whole project is read, its four libraries lose the sources that
# the module never links (the file system, command-line programs, test helpers, the schema
# loader, the packed format, the easy RPC and membrane layers, and schemas no other source
# uses), a quarter of the copy's compile time. Cap'n Proto 0.9 (Debian 12) and 1.1 (Debian 13)
# link none of them; a version that needs one fails at the module's link with its symbols.

set(TORMO_UNLINKED_kj arena main test-helpers filesystem filesystem-disk-unix filesystem-disk-win32 parse/char)
set(TORMO_UNLINKED_capnp c++.capnp list schema.capnp serialize-packed schema-loader)
set(TORMO_UNLINKED_capnp-rpc membrane dynamic-capability rpc-twoparty.capnp persistent.capnp ez-rpc)

function(tormo_drop_unlinked_sources)
  foreach(library kj capnp capnp-rpc)
    get_target_property(sources ${library} SOURCES)
    foreach(name IN LISTS TORMO_UNLINKED_${library})
      list(REMOVE_ITEM sources ${name}.c++)
    endforeach()
    set_property(TARGET ${library} PROPERTY SOURCES ${sources})
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tormo_drop_unlinked_sources)
