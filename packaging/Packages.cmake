# The Debian packages (CPack's DEB generator, one package per install component). Library
# dependencies come from dpkg-shlibdeps (dpkg-dev); what the programs load by name at run time is
# listed here: the font and the GL driver of the game, the libwebsockets event-loop plug-in of the
# server.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME boxbots)
set(CPACK_PACKAGE_VENDOR "The Boxbots developers")
set(CPACK_PACKAGE_CONTACT "The Boxbots developers <developers@boxbots.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME boxbots)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core, libgl1-mesa-dri")
set(CPACK_COMPONENT_GAME_DESCRIPTION
    "online arena game of robots built from blocks
Build a small robot from square blocks (body blocks, jets, guns and armour
plates) in the editor, within a build budget, then drive it in a shared
top-down arena with up to fourteen other players and computer-driven bots.

With no server configured the game runs its room service inside itself, so a
match with bots needs no set-up; players on other machines meet through the
room relay service of the package boxbots-server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME boxbots-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "libwebsockets-evlib-ev")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "redis-server")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "room relay service of the Boxbots game
One process serves the rooms of one region: players of the game on other
machines meet through it over UDP, and browser players over WebSocket.
Several processes form one region through a shared Redis room directory, with
Prometheus metrics and readiness probes over HTTP.

The package runs it as a hardened systemd service with a user of its own,
configured in /etc/default/boxbots-server.")
configure_file(${CMAKE_CURRENT_LIST_DIR}/server/conffiles.in ${CMAKE_CURRENT_BINARY_DIR}/server-control/conffiles @ONLY)
foreach(script postinst prerm postrm)
  file(COPY ${CMAKE_CURRENT_LIST_DIR}/server/${script} DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/server-control)
endforeach()
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_BINARY_DIR}/server-control/conffiles ${CMAKE_CURRENT_BINARY_DIR}/server-control/postinst
    ${CMAKE_CURRENT_BINARY_DIR}/server-control/prerm ${CMAKE_CURRENT_BINARY_DIR}/server-control/postrm)

include(CPack)
