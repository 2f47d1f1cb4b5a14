# Checks the includes against the layers: a file includes "X/..." only from
# its own folder and the folders its folder may use, and nothing but the Qt
# application and the list windows of lib/ui/ includes a Qt header.
# Run as: cmake -DSOURCE_DIR=<the source tree> -P layering_check.cmake

cmake_minimum_required(VERSION 3.25)

# Each top-level folder and what its files may include, lowest layer first:
# platform -> lib -> settings, lang -> capi, numbers -> decode -> monitor ->
# tools, shell. "*" allows every folder.
set(layer_table
    "platform:"
    "lib:      platform"
    "settings: lib platform"
    "lang:     lib platform"
    "capi:     settings lang lib platform"
    "numbers:  settings lang lib platform"
    "decode:   numbers settings lang lib platform"
    "monitor:  decode capi numbers settings lang lib platform"
    "tools:    monitor decode capi numbers settings lang lib platform"
    "shell:    monitor decode capi numbers settings lang lib platform"
    "fuzz:     *"
    "tests:    *"
    "bench:    *")

# Where a Qt header may be included; everywhere else the code builds and
# runs without a window system. shell/mailslot/ is plain code too.
set(qt_folders "shell/" "lib/ui/")
set(qt_free_folders "shell/mailslot/")
# The test, fuzz and benchmark programs may test the Qt parts.
set(qt_unchecked tests fuzz bench)

set(folders "")
foreach(row IN LISTS layer_table)
    string(REGEX MATCH "^([a-z_]+): *(.*)$" matched "${row}")
    set(folder "${CMAKE_MATCH_1}")
    string(REGEX REPLACE " +" ";" uses "${CMAKE_MATCH_2}")
    list(APPEND folders ${folder})
    set(may_use_${folder} ${folder} ${uses})
endforeach()

set(violations "")

# A folder that builds code must have its place in the table.
file(GLOB top_level LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(folder IN LISTS top_level)
    if(EXISTS ${SOURCE_DIR}/${folder}/CMakeLists.txt AND NOT folder IN_LIST folders)
        list(APPEND violations "${folder}/ is not in the layer table")
    endif()
endforeach()

foreach(folder IN LISTS folders)
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(file IN LISTS files)
        file(STRINGS ${SOURCE_DIR}/${file} includes
             REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS includes)
            string(REGEX MATCH "include[ \t]*[<\"]([^>\"]*)" matched "${line}")
            set(header "${CMAKE_MATCH_1}")
            set(used "")
            if(header MATCHES "^([a-z_]+)/")
                set(used "${CMAKE_MATCH_1}")
            endif()
            if(used AND used IN_LIST folders AND NOT "*" IN_LIST may_use_${folder}
               AND NOT used IN_LIST may_use_${folder})
                list(APPEND violations "${file} includes ${header}: ${folder}/ may not use ${used}/")
            endif()
            if(header MATCHES "^Q[A-Za-z]" AND NOT folder IN_LIST qt_unchecked)
                set(qt_allowed FALSE)
                foreach(prefix IN LISTS qt_folders)
                    if(file MATCHES "^${prefix}")
                        set(qt_allowed TRUE)
                    endif()
                endforeach()
                foreach(prefix IN LISTS qt_free_folders)
                    if(file MATCHES "^${prefix}")
                        set(qt_allowed FALSE)
                    endif()
                endforeach()
                if(NOT qt_allowed)
                    list(APPEND violations "${file} includes the Qt header ${header}")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n  " report)
    message(FATAL_ERROR "includes across the layers:\n  ${report}")
endif()
message(STATUS "every include follows the layers")
