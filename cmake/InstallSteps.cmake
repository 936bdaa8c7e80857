# The install script runs under the oldest policies: IN_LIST is switched on here and only here.
cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)

# The steps of cmake --install that need the prefix, included into the install script by Install.cmake
# with LUMORIA_INSTALL_STEP naming the step. Variables persist between steps: the script is one scope.

if(LUMORIA_INSTALL_STEP STREQUAL "NoteFolders")
    set(LUMORIA_FOLDERS_BEFORE "")
    foreach(folder IN LISTS LUMORIA_INSTALL_FOLDERS)
        if(EXISTS "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${folder}")
            list(APPEND LUMORIA_FOLDERS_BEFORE "${folder}")
        endif()
    endforeach()

elseif(LUMORIA_INSTALL_STEP STREQUAL "DesktopEntry")
    # Exec is quoted as DesktopEntryExecValue quotes it, so "/installExt" finds the entry as its own:
    # quotes only when a reserved character needs them, then escaped as a desktop-entry string.
    set(program "${CMAKE_INSTALL_PREFIX}/bin/Lumoria")
    set(quote FALSE)
    foreach(reserved " " "\t" "\n" "\"" "'" "\\" ">" "<" "~" "|" "&" ";" "$" "*" "?" "#" "(" ")" "`")
        string(FIND "${program}" "${reserved}" at)
        if(NOT at EQUAL -1)
            set(quote TRUE)
        endif()
    endforeach()
    set(exec "${program}")
    if(quote)
        string(REPLACE "\\" "\\\\" exec "${exec}")
        string(REPLACE "\"" "\\\"" exec "${exec}")
        string(REPLACE "`" "\\`" exec "${exec}")
        string(REPLACE "$" "\\$" exec "${exec}")
    endif()
    string(REPLACE "%" "%%" exec "${exec}")
    if(quote)
        set(exec "\"${exec}\" %f")
    else()
        set(exec "${exec} %f")
    endif()
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\n" "\\n" exec "${exec}")
    string(REPLACE "\t" "\\t" exec "${exec}")
    string(REPLACE "\r" "\\r" exec "${exec}")
    # Written in place, not staged in the build tree: installs into several prefixes may run at once.
    set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/lumoria.desktop")
    message(STATUS "Installing: ${entry}")
    file(WRITE "${entry}" "[Desktop Entry]
Type=Application
Name=Lumoria
Comment=Find, protect and organise your photos
Exec=${exec}
Icon=lumoria
Terminal=false
Categories=Graphics;Photography;
X-Lumoria-Installed=true
")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

elseif(LUMORIA_INSTALL_STEP STREQUAL "Manifest")
    set(manifest "${CMAKE_INSTALL_PREFIX}/${LUMORIA_INSTALL_DATA}/install.manifest")
    set(destdir "$ENV{DESTDIR}")
    string(LENGTH "${destdir}" destdirLength)
    set(text "")
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        if(destdirLength GREATER 0)
            string(SUBSTRING "${file}" 0 ${destdirLength} head)
            if(head STREQUAL destdir)
                string(SUBSTRING "${file}" ${destdirLength} -1 file)
            endif()
        endif()
        if(NOT file STREQUAL manifest)
            string(APPEND text "${file}\n")
        endif()
    endforeach()
    string(APPEND text "${manifest}\n")
    foreach(folder IN LISTS LUMORIA_INSTALL_FOLDERS)
        if(NOT folder IN_LIST LUMORIA_FOLDERS_BEFORE)
            string(APPEND text "${CMAKE_INSTALL_PREFIX}/${folder}/\n")
        endif()
    endforeach()
    message(STATUS "Installing: ${destdir}${manifest}")
    file(WRITE "${destdir}${manifest}" "${text}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destdir}${manifest}")
endif()
cmake_policy(POP)
