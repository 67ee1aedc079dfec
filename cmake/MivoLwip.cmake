# lwIP built in the build tree from Debian's source package of one pinned version, with the
# project's own options (src/net/wattcp/lwip: lwipopts.h, arch/cc.h, the hooks) and
# its patches to the TCP's loss recovery.
# scripts/install-deps.sh fetches the package into MIVO_LWIP_SOURCE_DIR; its tarball is
# checked here again before it is unpacked, so a build never compiles another lwIP.
set(MIVO_LWIP_SOURCE_DIR /usr/local/src/mivo-lwip CACHE PATH
    "Where scripts/install-deps.sh keeps Debian's lwIP source package")
set(MIVO_LWIP_TARBALL ${MIVO_LWIP_SOURCE_DIR}/lwip_2.1.3+dfsg1.orig.tar.xz)
set(MIVO_LWIP_SHA256 0a8276d09fc4e97bbba2f953d74af2388fc2195ea156be9d7589e297a68fde24)
set(MIVO_LWIP_PORT ${CMAKE_SOURCE_DIR}/src/net/wattcp/lwip)

if(NOT EXISTS ${MIVO_LWIP_TARBALL})
  message(FATAL_ERROR "lwIP's source is missing (${MIVO_LWIP_TARBALL}): run scripts/install-deps.sh")
endif()
file(SHA256 ${MIVO_LWIP_TARBALL} lwip_sha256)
if(NOT lwip_sha256 STREQUAL MIVO_LWIP_SHA256)
  message(FATAL_ERROR "${MIVO_LWIP_TARBALL} is not the pinned lwIP 2.1.3 (SHA-256 ${lwip_sha256})")
endif()
# The project's patches (src/net/wattcp/lwip/patches, each saying what it mends and why) are
# applied in name order to a fresh unpacking whenever one of them changes.
file(GLOB MIVO_LWIP_PATCHES CONFIGURE_DEPENDS ${MIVO_LWIP_PORT}/patches/*.patch)
list(SORT MIVO_LWIP_PATCHES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MIVO_LWIP_PATCHES})
set(lwip_stamp_text ${lwip_sha256})
foreach(lwip_patch ${MIVO_LWIP_PATCHES})
  file(SHA256 ${lwip_patch} lwip_patch_sha256)
  string(APPEND lwip_stamp_text " ${lwip_patch_sha256}")
endforeach()
set(LWIP_DIR ${CMAKE_BINARY_DIR}/_deps/lwip-2.1.3)
set(lwip_stamp ${CMAKE_BINARY_DIR}/_deps/lwip-2.1.3.stamp)
set(lwip_stamp_found "")
if(EXISTS ${lwip_stamp})
  file(READ ${lwip_stamp} lwip_stamp_found)
endif()
if(NOT lwip_stamp_found STREQUAL lwip_stamp_text OR NOT EXISTS ${LWIP_DIR}/src/Filelists.cmake)
  file(REMOVE_RECURSE ${LWIP_DIR})
  file(ARCHIVE_EXTRACT INPUT ${MIVO_LWIP_TARBALL} DESTINATION ${CMAKE_BINARY_DIR}/_deps)
  foreach(lwip_patch ${MIVO_LWIP_PATCHES})
    execute_process(COMMAND patch -p1 --batch --forward --silent -i ${lwip_patch}
                    WORKING_DIRECTORY ${LWIP_DIR} RESULT_VARIABLE lwip_patch_result)
    if(NOT lwip_patch_result EQUAL 0)
      file(REMOVE_RECURSE ${LWIP_DIR})
      message(FATAL_ERROR "${lwip_patch} does not apply to lwIP 2.1.3")
    endif()
  endforeach()
  file(WRITE ${lwip_stamp} ${lwip_stamp_text})
endif()
include(${LWIP_DIR}/src/Filelists.cmake)

# IPv4 only, no DHCP (the project's BOOTP) and no DNS (its own resolver): of lwIP's modules the
# core, IPv4 and Ethernet.
# Its clock, sys_now, is the program's (net/wattcp/stack.cpp).
add_library(mivo_lwip STATIC ${lwipcore_SRCS} ${lwipcore4_SRCS} ${LWIP_DIR}/src/netif/ethernet.c)
target_include_directories(mivo_lwip SYSTEM PUBLIC ${MIVO_LWIP_PORT} ${LWIP_DIR}/src/include)
# lwIP's own code is not held to the project's warnings.
target_compile_options(mivo_lwip PRIVATE -w)
