# lwIP built in the build tree from Debian's source package of one pinned version, with the
# project's own options (src/net/wattcp/lwip: lwipopts.h, arch/cc.h, the hooks).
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
set(LWIP_DIR ${CMAKE_BINARY_DIR}/_deps/lwip-2.1.3)
if(NOT EXISTS ${LWIP_DIR}/src/Filelists.cmake)
  file(ARCHIVE_EXTRACT INPUT ${MIVO_LWIP_TARBALL} DESTINATION ${CMAKE_BINARY_DIR}/_deps)
endif()
include(${LWIP_DIR}/src/Filelists.cmake)

# IPv4 only, no DHCP (the project's BOOTP) and no DNS (its own resolver): of lwIP's modules the
# core, IPv4 and Ethernet.
# Its clock, sys_now, is the program's (net/wattcp/stack.cpp).
add_library(mivo_lwip STATIC ${lwipcore_SRCS} ${lwipcore4_SRCS} ${LWIP_DIR}/src/netif/ethernet.c)
target_include_directories(mivo_lwip SYSTEM PUBLIC ${MIVO_LWIP_PORT} ${LWIP_DIR}/src/include)
# lwIP's own code is not held to the project's warnings.
target_compile_options(mivo_lwip PRIVATE -w)
