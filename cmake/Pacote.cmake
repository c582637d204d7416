# What the package adds to the program's own install rules (shell/): the settings entry,
# the log-in autostart, the database scripts and IT's notes; and the Debian package itself.
#   cmake --build build && (cd build && cpack)   ->  build/miravo-lojista_<versão>_<arch>.deb
if(NOT (UNIX AND NOT APPLE))
  return()
endif()
include(GNUInstallDirs)

# XDG's autostart folder: /etc/xdg/autostart on every Debian desktop. Absolute, so the
# package gets it right whatever the prefix; change it for an install into a private root.
set(MIRAVO_DIR_AUTOSTART "/etc/xdg/autostart" CACHE PATH "Where the log-in autostart entry goes")
set(MIRAVO_DIR_DOC "${CMAKE_INSTALL_DATADIR}/doc/miravo-lojista")

if(MIRAVO_BUILD_SHELL)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/miravo-lojista-conexao.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/miravo-lojista-autostart.desktop
    DESTINATION ${MIRAVO_DIR_AUTOSTART} RENAME miravo-lojista.desktop)
endif()
install(FILES
  ${PROJECT_SOURCE_DIR}/data/sql/schema.sql
  ${PROJECT_SOURCE_DIR}/data/sql/grants.sql
  ${PROJECT_SOURCE_DIR}/doc/LEIAME-TI.md
  ${PROJECT_SOURCE_DIR}/doc/copyright
  DESTINATION ${MIRAVO_DIR_DOC})
# Debian keeps a compressed changelog beside the copyright.
configure_file(${PROJECT_SOURCE_DIR}/doc/changelog.Debian.in
  ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian @ONLY)
set(_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND gzip -9 -n -k -f ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian VERBATIM)
add_custom_target(miravo_changelog ALL DEPENDS ${_changelog})
install(FILES ${_changelog} DESTINATION ${MIRAVO_DIR_DOC})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME miravo-lojista)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "DUNOVA")
set(CPACK_PACKAGE_CONTACT "DUNOVA <suporte@dunova.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "alarme de pânico da loja para o ERP MIRAVO")
set(CPACK_PACKAGE_DESCRIPTION
  "O módulo lojista fica na área de notificação do PC da loja. O supervisor
entra com o usuário e a senha do ERP; um duplo clique no ícone grava um
alarme de pânico no banco de dados central (MariaDB ou MySQL).")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The autostart entry is configuration: an administrator's edit survives an upgrade.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/conffiles "${MIRAVO_DIR_AUTOSTART}/miravo-lojista.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/conffiles)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies by Debian's own package names, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries opened on first use (dlopen), which dpkg-shlibdeps cannot see: one a line.
# CPack joins this list with what dpkg-shlibdeps found.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libmariadb3 (>= 1:10.3)" # the client library (data/UntClienteMariadb.cpp)
  libsecret-1-0 # the keyring (data/UntChaveiro.cpp)
)
# A Secret Service to keep the password in; any desktop keyring will do.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-client, libsecret-tools")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
include(CPack)
