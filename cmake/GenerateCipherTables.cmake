# Turns the cipher data files into constant tables: cmake -DDATA_DIR=<folder> -DOUTPUT=<file.cpp> -P <this>.
# Every file must hold exactly its table's count of numbers, each of the table's width and range, or the
# build stops: a damaged file must never reach a user's decryption.
cmake_minimum_required(VERSION 3.25)

# name | file | C type | dimensions | count | pattern one number must match | literal suffix
set(CIPHER_TABLES
    "MistyS7|misty-s7.txt|quint8|[128]|128|^[0-7][0-9A-Fa-f]$|"
    "MistyS9|misty-s9.txt|quint16|[512]|512|^0[01][0-9A-Fa-f][0-9A-Fa-f]$|"
    "NewDESRotor|newdes-rotor.txt|quint8|[256]|256|^[0-9A-Fa-f][0-9A-Fa-f]$|"
    "SkipjackF|skipjack-f.txt|quint8|[256]|256|^[0-9A-Fa-f][0-9A-Fa-f]$|"
    "SharkSE|shark-se.txt|quint8|[256]|256|^[0-9A-Fa-f][0-9A-Fa-f]$|"
    "SharkSD|shark-sd.txt|quint8|[256]|256|^[0-9A-Fa-f][0-9A-Fa-f]$|"
    "SharkG|shark-g.txt|quint8|[8][8]|64|^[0-9A-Fa-f][0-9A-Fa-f]$|"
    "SharkI|shark-i.txt|quint8|[8][8]|64|^[0-9A-Fa-f][0-9A-Fa-f]$|"
    "SharkCE|shark-ce.txt|quint64|[8][256]|2048|^[0-9A-Fa-f]+$|ULL"
    "SharkCD|shark-cd.txt|quint64|[8][256]|2048|^[0-9A-Fa-f]+$|ULL")

if(NOT DATA_DIR OR NOT OUTPUT)
    message(FATAL_ERROR "DATA_DIR and OUTPUT must be given")
endif()

set(text "// Generated at build time from the files in Units/Encryption/DECData; do not edit.\n")
string(APPEND text "#include \"DECDataTables.h\"\n")
foreach(table ${CIPHER_TABLES})
    string(REPLACE "|" ";" fields "${table}")
    list(GET fields 0 name)
    list(GET fields 1 file)
    list(GET fields 2 type)
    list(GET fields 3 dimensions)
    list(GET fields 4 count)
    list(GET fields 5 pattern)
    list(LENGTH fields fieldCount)
    set(suffix "")
    if(fieldCount GREATER 6)
        list(GET fields 6 suffix)
    endif()
    # A 64-bit number is exactly 16 digits; the pattern above only says they are hexadecimal.
    set(width 0)
    set(perLine 8)
    if(type STREQUAL "quint64")
        set(width 16)
        set(perLine 4)
    endif()

    set(path "${DATA_DIR}/${file}")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "Cipher data file missing: ${path}")
    endif()
    file(STRINGS "${path}" lines)
    set(values "")
    set(found 0)
    foreach(line IN LISTS lines)
        if(line MATCHES "^#")
            continue()
        endif()
        string(REGEX REPLACE "[ \t\r]+" ";" tokens "${line}")
        foreach(token IN LISTS tokens)
            if(token STREQUAL "")
                continue()
            endif()
            string(LENGTH "${token}" length)
            if(NOT token MATCHES "${pattern}" OR (width GREATER 0 AND NOT length EQUAL width))
                message(FATAL_ERROR "${file}: \"${token}\" is not a value of this table")
            endif()
            math(EXPR column "${found} % ${perLine}")
            if(column EQUAL 0)
                string(APPEND values "\n   ")
            endif()
            string(APPEND values " 0x${token}${suffix},")
            math(EXPR found "${found} + 1")
        endforeach()
    endforeach()
    if(NOT found EQUAL count)
        message(FATAL_ERROR "${file}: ${found} values, ${count} expected")
    endif()
    string(APPEND text "\n// ${file}\nconst ${type} ${name}${dimensions} = {${values}\n};\n")
endforeach()

# Written only when it changes, so an unchanged table compiles nothing again.
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
