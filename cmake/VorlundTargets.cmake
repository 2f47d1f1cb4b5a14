# Common settings for every target of the project.

add_library(vorlund_options INTERFACE)
target_compile_options(vorlund_options INTERFACE -Wall -Wextra)
# Warnings stop the build by default (and in CI); a build with another
# compiler or a ThreadSanitizer build may turn that off to see them all.
if(VORLUND_WERROR)
    target_compile_options(vorlund_options INTERFACE -Werror)
endif()
target_include_directories(vorlund_options INTERFACE ${PROJECT_SOURCE_DIR})
if(VORLUND_SANITIZE)
    target_compile_options(vorlund_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(vorlund_options INTERFACE -fsanitize=address,undefined)
endif()
if(VORLUND_TSAN)
    target_compile_options(vorlund_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(vorlund_options INTERFACE -fsanitize=thread)
endif()

# vorlund_layer(NAME DIR DEPS...): a static library of every .cpp in DIR
# (not its subfolders), linking only the named lower layers.
function(vorlund_layer name dir)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(sources)
        add_library(${name} STATIC ${sources})
        target_link_libraries(${name} PUBLIC vorlund_options ${ARGN})
    else()
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE vorlund_options ${ARGN})
    endif()
endfunction()

# vorlund_test(NAME DIR DEPS...): one GoogleTest executable of every
# *_test.cpp in DIR, linking only the layer it tests (and the test support).
function(vorlund_test name dir)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE vorlund_test_support GTest::gtest_main GTest::gmock ${ARGN})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "VORLUND_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
