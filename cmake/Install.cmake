# cmake --install: the program into <prefix>/bin, its helper programs into <prefix>/libexec/lumoria (no
# generic names on the user's PATH), its data folder, desktop entry and icon, and last the install
# manifest <prefix>/share/lumoria/install.manifest that the uninstaller trusts and nothing else: every
# installed file (and the manifest itself), one absolute path a line, then the folders this install
# made, each marked by a trailing "/". Included by the top-level list after every target exists.

set(LUMORIA_INSTALL_HELPERS libexec/lumoria)
set(LUMORIA_INSTALL_DATA share/lumoria)
# Every destination folder below the prefix, parents first: the first step notes which exist already.
set(LUMORIA_INSTALL_FOLDERS
    bin libexec ${LUMORIA_INSTALL_HELPERS} share ${LUMORIA_INSTALL_DATA}
    ${LUMORIA_INSTALL_DATA}/Languages ${LUMORIA_INSTALL_DATA}/Styles ${LUMORIA_INSTALL_DATA}/Licenses
    ${LUMORIA_INSTALL_DATA}/docs ${LUMORIA_INSTALL_DATA}/docs/images
    share/applications share/icons share/icons/hicolor share/icons/hicolor/scalable
    share/icons/hicolor/scalable/apps)

# The steps that run at install time live in InstallSteps.cmake, included into the install script.
set(LUMORIA_INSTALL_STEPS ${CMAKE_CURRENT_LIST_DIR}/InstallSteps.cmake)
install(CODE "
    set(LUMORIA_INSTALL_FOLDERS \"${LUMORIA_INSTALL_FOLDERS}\")
    set(LUMORIA_INSTALL_DATA \"${LUMORIA_INSTALL_DATA}\")
    set(LUMORIA_INSTALL_STEP NoteFolders)
    include(\"${LUMORIA_INSTALL_STEPS}\")
")

install(TARGETS Lumoria RUNTIME DESTINATION bin)
install(TARGETS UnInstall Commands RUNTIME DESTINATION ${LUMORIA_INSTALL_HELPERS})
if(TARGET lumoria-decode)
    install(TARGETS lumoria-decode RUNTIME DESTINATION ${LUMORIA_INSTALL_HELPERS})
endif()
install(TARGETS lumoria-faces LIBRARY DESTINATION ${LUMORIA_INSTALL_HELPERS})
if(TARGET lumoria-webjs)
    install(TARGETS lumoria-webjs LIBRARY DESTINATION ${LUMORIA_INSTALL_HELPERS})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/Resources/Languages/ DESTINATION ${LUMORIA_INSTALL_DATA}/Languages
        FILES_MATCHING PATTERN "*.xml")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Resources/Styles/ DESTINATION ${LUMORIA_INSTALL_DATA}/Styles
        FILES_MATCHING PATTERN "*.qss")
# The licence text the about box shows, one file per language ("Licenseen.txt" the English one).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Resources/Licenses/ DESTINATION ${LUMORIA_INSTALL_DATA}/Licenses
        FILES_MATCHING PATTERN "License*.txt")
# The manual Help opens when the build has no web site: the README with its pages and pictures, laid
# out as in the sources so that its links hold.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${LUMORIA_INSTALL_DATA})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${LUMORIA_INSTALL_DATA}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(FILES ${PROJECT_SOURCE_DIR}/Resources/Icons/MAINICON.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME lumoria.svg)

# The desktop entry names the installed program, so it is written when the prefix is known.
install(CODE "
    set(LUMORIA_INSTALL_STEP DesktopEntry)
    include(\"${LUMORIA_INSTALL_STEPS}\")
")
# Last: nothing installed after this step would be listed.
install(CODE "
    set(LUMORIA_INSTALL_STEP Manifest)
    include(\"${LUMORIA_INSTALL_STEPS}\")
")
