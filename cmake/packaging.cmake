# What `cmake --install` puts where, and the Debian package CPack makes of it
# (scripts/package; tests/package checks the result).
if(WIN32)
  # The Windows layout: the programs with their assets beside them.
  install(TARGETS tillora tillora-seed RUNTIME DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION assets)
  return()
endif()

# The shipped program gets the hardening Debian builds its own packages with.
if(TILLORA_PACKAGED)
  target_compile_definitions(tillora_settings INTERFACE _FORTIFY_SOURCE=2)
  target_compile_options(tillora_settings INTERFACE -fstack-protector-strong)
  target_link_options(tillora_settings INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()

set(TILLORA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TILLORA_GENERATED_DIR ${PROJECT_BINARY_DIR}/packaging)

# The Debian changelog's latest entry names the version the package carries.
file(STRINGS ${TILLORA_PACKAGING_DIR}/changelog TILLORA_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT TILLORA_CHANGELOG_HEAD MATCHES "^tillora \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog must start with an entry for ${PROJECT_VERSION}: "
                      "${TILLORA_CHANGELOG_HEAD}")
endif()

# The installed layout: bin/ beside share/tillora/assets (config.cpp looks there).
install(TARGETS tillora tillora-seed RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/assets/dark.qss ${PROJECT_SOURCE_DIR}/assets/icon.png
  DESTINATION share/tillora/assets)
install(FILES ${TILLORA_PACKAGING_DIR}/tillora.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/tillora.svg
  DESTINATION share/icons/hicolor/scalable/apps)

# The menu icon in the sizes desktops look for, drawn from the SVG.
find_program(RSVG_CONVERT_EXE NAMES rsvg-convert REQUIRED)
find_program(GZIP_EXE NAMES gzip REQUIRED)
set(TILLORA_ICON_SIZES 16 24 32 48 64 128 256)
set(generated)
foreach(size ${TILLORA_ICON_SIZES})
  set(png ${TILLORA_GENERATED_DIR}/icons/${size}x${size}/tillora.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TILLORA_GENERATED_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT_EXE} -w ${size} -h ${size} -o ${png}
            ${PROJECT_SOURCE_DIR}/assets/tillora.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/tillora.svg
    COMMENT "Drawing the ${size} px menu icon" VERBATIM)
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  list(APPEND generated ${png})
endforeach()

# Manual pages and the changelog, compressed as Debian wants them: gzip -9
# without a name or time stamp, so the same sources give the same bytes.
foreach(page tillora tillora-seed)
  configure_file(${TILLORA_PACKAGING_DIR}/man/${page}.1 ${TILLORA_GENERATED_DIR}/man/${page}.1
    @ONLY)
  set(gz ${TILLORA_GENERATED_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${GZIP_EXE} -9nkf ${TILLORA_GENERATED_DIR}/man/${page}.1
    DEPENDS ${TILLORA_GENERATED_DIR}/man/${page}.1 VERBATIM)
  install(FILES ${gz} DESTINATION share/man/man1)
  list(APPEND generated ${gz})
endforeach()
set(changelog_gz ${TILLORA_GENERATED_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TILLORA_GENERATED_DIR}/doc
  COMMAND ${GZIP_EXE} -9n -c ${TILLORA_PACKAGING_DIR}/changelog > ${changelog_gz}
  DEPENDS ${TILLORA_PACKAGING_DIR}/changelog)
list(APPEND generated ${changelog_gz})
install(FILES ${changelog_gz} ${TILLORA_PACKAGING_DIR}/copyright DESTINATION share/doc/tillora)
add_custom_target(tillora_package_files ALL DEPENDS ${generated})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tillora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tillora developers")
set(CPACK_PACKAGE_CONTACT "Tillora developers <dev@tillora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "point of sale and back office for one small shop")
# CPack indents the lines and marks the empty one itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tillora is an offline till and back office for one small shop: the cashier
scans goods into a cart, takes payment and prints a roll receipt; the owner
keeps the catalogue, stock, suppliers, customers and loyalty points, reads
the dashboard and reports, prints barcode labels and backs up the store.

The shop's data stays in the user's data folder (~/.local/share/Tillora),
which removing the package leaves in place.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# Folders the package makes are root's, readable by all, whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The shared libraries the programs link, as dpkg-shlibdeps names their packages;
# then what is loaded or used without being linked: Qt's platform plugins
# (the window itself), a font for the screens (the style sheet names DejaVu
# Sans), Helvetica's metric twin (URW Nimbus Sans) for the PDF documents,
# which name the standard Type 1 fonts without embedding them, and the Noto
# fonts that documents and screens with the rupee sign or Indian scripts are
# set in (Pango and Cairo, which write those documents, are linked).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, fonts-dejavu-core, fonts-urw-base35, fonts-noto-core")
# poppler's Qt library (libpoppler-qt6-3), which draws receipts for the roll
# printer, is linked and so found by dpkg-shlibdeps with Qt's network and
# print support. The report workbooks are set in Calibri; spreadsheet programs
# show them with its metric twin Carlito. A receipt printer reached through a
# CUPS queue is sent its jobs with lp.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-crosextra-carlito, cups-client")
include(CPack)
