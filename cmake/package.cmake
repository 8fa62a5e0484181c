# Debian packages: orvane-server and orvane-client (./orvane.sh package, or cpack -G DEB in the
# build folder). Paths are relative to the packages' root (/).
set(pkg_server_dir usr/lib/orvane/server)
set(pkg_client_dir usr/lib/orvane/client)
set(pkg_data /var/lib/orvane)
set(pkg_gen ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${pkg_gen})

# ---- orvane-server: programs, tools, the site's scripts and layouts, settings, the unit.
install(TARGETS Server orvane-call orvane-passwd orvane-extcrypt orvane-sign
        RUNTIME DESTINATION ${pkg_server_dir} COMPONENT server)
install(FILES ${ORVANE_SITE_EXT} DESTINATION usr/share/orvane/server/Ext COMPONENT server)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/site/reports/ DESTINATION ${pkg_server_dir}/Reports
        COMPONENT server FILES_MATCHING PATTERN "*.layout")

# The site's Server.ini with the packaged scripts' folder; a conffile under /etc.
file(READ ${PROJECT_SOURCE_DIR}/site/Server.ini server_ini)
string(REPLACE "ExtDir=.\\Ext" "ExtDir=/usr/share/orvane/server/Ext" packaged_ini "${server_ini}")
if(packaged_ini STREQUAL server_ini)
  message(FATAL_ERROR "site/Server.ini has no ExtDir=.\\Ext line to point at the packaged scripts")
endif()
file(WRITE ${pkg_gen}/Server.ini "${packaged_ini}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/site/Server.ini)
install(FILES ${pkg_gen}/Server.ini DESTINATION etc/orvane COMPONENT server
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)

# The unit text is Server --install's, run as the system user and held back until the
# database exists.
set(pkg_unit ${pkg_gen}/ORVANEServer.service)
add_custom_command(OUTPUT ${pkg_unit}
  COMMAND orvane-unit-gen ${pkg_unit} /${pkg_server_dir}/Server ${pkg_data}/ orvane ${pkg_data}/ORVANE.db
  DEPENDS orvane-unit-gen
  COMMENT "Writing the packaged service unit")
add_custom_target(package_files ALL DEPENDS ${pkg_unit})
install(FILES ${pkg_unit} DESTINATION lib/systemd/system COMPONENT server)

# Commands on the path: links into the program folder.
function(orvane_package_link name target destination component)
  file(CREATE_LINK ${target} ${pkg_gen}/${component}/${name} SYMBOLIC)
  install(FILES ${pkg_gen}/${component}/${name} DESTINATION ${destination} COMPONENT ${component})
endfunction()
file(MAKE_DIRECTORY ${pkg_gen}/server ${pkg_gen}/client)
foreach(tool orvane-call orvane-passwd orvane-extcrypt orvane-sign)
  orvane_package_link(${tool} /${pkg_server_dir}/${tool} usr/bin server)
endforeach()

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME orvane-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, init-system-helpers")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "tdsodbc")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/package/orvane-server/postinst ${PROJECT_SOURCE_DIR}/package/orvane-server/prerm
    ${PROJECT_SOURCE_DIR}/package/orvane-server/postrm ${PROJECT_SOURCE_DIR}/package/orvane-server/conffiles)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "ORVANE hospital information system: application server\nThe Server program (embedded SQLite database by default, or SQL Server through ODBC),\nits tools, the site's scripts and report layouts, and the ORVANEServer service.")
set(CPACK_COMPONENTS_ALL server)

# ---- orvane-client: the program, its settings and language files, desktop entry and icon.
if(TARGET Client)
  install(TARGETS Client RUNTIME DESTINATION ${pkg_client_dir} COMPONENT client)
  install(FILES ${PROJECT_SOURCE_DIR}/site/client/ChineseSimplified.ini ${PROJECT_SOURCE_DIR}/site/client/English.ini
          DESTINATION ${pkg_client_dir} COMPONENT client)
  # The site-wide defaults are a conffile; the program finds them beside itself.
  install(FILES ${PROJECT_SOURCE_DIR}/site/client/Client.ini DESTINATION etc/orvane COMPONENT client)
  orvane_package_link(Client.ini /etc/orvane/Client.ini ${pkg_client_dir} client)
  orvane_package_link(orvane-client /${pkg_client_dir}/Client usr/bin client)
  install(FILES ${PROJECT_SOURCE_DIR}/site/client/orvane-client.desktop DESTINATION usr/share/applications
          COMPONENT client)
  install(FILES ${PROJECT_SOURCE_DIR}/site/client/orvane-client.svg
          DESTINATION usr/share/icons/hicolor/scalable/apps COMPONENT client)
  set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME orvane-client)
  set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION misc)
  # Besides the libraries: the window system plug-ins and the Chinese font the screens use.
  set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei")
  set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "qt6-translations-l10n")
  set(CPACK_DEBIAN_CLIENT_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/package/orvane-client/conffiles)
  set(CPACK_COMPONENT_CLIENT_DESCRIPTION
      "ORVANE hospital information system: workstation client\nThe Qt desktop program of every workstation, with its language files and menu entry.")
  list(APPEND CPACK_COMPONENTS_ALL client)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR ORVANE)
set(CPACK_PACKAGE_CONTACT "ORVANE maintainers <maintainers@orvane.invalid>")
set(CPACK_PACKAGE_VERSION ${ORVANE_VERSION_TEXT})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Packaging never builds: ./orvane.sh package builds first, and the package test runs after the build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
