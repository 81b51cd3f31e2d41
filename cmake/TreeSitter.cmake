# The tree-sitter core library and the grammar parsers come as C sources from
# the npm packages pinned in third_party/package-lock.json. They are compiled
# here as static libraries; nothing from those packages is run.
set(CORVALT_NODE_MODULES "${CMAKE_SOURCE_DIR}/third_party/node_modules"
    CACHE PATH "Folder holding the installed tree-sitter npm packages")

set(_ts_core "${CORVALT_NODE_MODULES}/tree-sitter/vendor/tree-sitter/lib")
if(NOT EXISTS "${_ts_core}/src/lib.c")
  message(FATAL_ERROR "tree-sitter sources not found under ${CORVALT_NODE_MODULES}; "
                      "run scripts/setup.sh first")
endif()

# Generated grammar tables are huge; optimising them hard buys little and costs minutes.
# Jumps are kept inside 32-byte blocks: on Intel processors with the JCC
# erratum fix, a loop whose jump crosses or ends at such a boundary is decoded
# anew on every pass instead of running from the decoded-instruction cache, so
# the parser's tight loops (the parse-table scan of error recovery above all)
# would speed up or slow down by where the linker happens to place them
# whenever any other code changes size.
set(_ts_c_flags -O1 -g0 -w -Wa,-mbranches-within-32B-boundaries)

# Built through a unit of ours that includes the core's own and adds two
# read-only additions (a query and a tree walk).
add_library(tree_sitter_core STATIC "${CMAKE_SOURCE_DIR}/cmake/TreeSitterCore.c")
target_include_directories(tree_sitter_core SYSTEM PUBLIC "${_ts_core}/include"
                                             PRIVATE "${_ts_core}/src")
target_compile_options(tree_sitter_core PRIVATE ${_ts_c_flags})
target_compile_definitions(tree_sitter_core PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
set_target_properties(tree_sitter_core PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)

set(CORVALT_GRAMMAR_TARGETS "")
function(corvalt_grammar name dir)
  set(_src "${CORVALT_NODE_MODULES}/${dir}/src")
  set(_files "${_src}/parser.c")
  if(EXISTS "${_src}/scanner.c")
    list(APPEND _files "${_src}/scanner.c")
    # Scanner state is allocated through tree-sitter's allocator, as the core's
    # own blocks are, so that a parse abandoned half-way can free all of it.
    set_source_files_properties("${_src}/scanner.c" PROPERTIES
      COMPILE_DEFINITIONS TREE_SITTER_REUSE_ALLOCATOR
      COMPILE_OPTIONS "-include;${CMAKE_SOURCE_DIR}/cmake/TreeSitterScannerAlloc.h")
  endif()
  # A scanner whose state restore costs in proportion to the state is wrapped
  # by a unit that charges that cost to the parse budget.
  set(_cost "${CMAKE_SOURCE_DIR}/cmake/TreeSitter${ARGV2}ScannerCost.c")
  if(ARGC GREATER 2)
    set_property(SOURCE "${_src}/scanner.c" APPEND PROPERTY COMPILE_DEFINITIONS
      "tree_sitter_${name}_external_scanner_deserialize=corvalt_${name}_scanner_deserialize")
    list(APPEND _files "${_cost}")
  endif()
  # An ASCII character is looked up in the lexer's character sets without
  # their binary search (see the header).
  set_source_files_properties("${_src}/parser.c" PROPERTIES
    COMPILE_OPTIONS "-include;${CMAKE_SOURCE_DIR}/cmake/TreeSitterLexerSets.h")
  add_library(ts_grammar_${name} STATIC ${_files})
  target_include_directories(ts_grammar_${name} PRIVATE "${_src}")
  target_compile_options(ts_grammar_${name} PRIVATE ${_ts_c_flags})
  set_target_properties(ts_grammar_${name} PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
  set(CORVALT_GRAMMAR_TARGETS ${CORVALT_GRAMMAR_TARGETS} ts_grammar_${name} PARENT_SCOPE)
endfunction()

corvalt_grammar(javascript tree-sitter-javascript)
corvalt_grammar(typescript tree-sitter-typescript/typescript)
corvalt_grammar(tsx        tree-sitter-typescript/tsx)
corvalt_grammar(php        tree-sitter-php/php)
corvalt_grammar(python     tree-sitter-python)
corvalt_grammar(css        tree-sitter-css)
corvalt_grammar(html       tree-sitter-html Html)
corvalt_grammar(cpp        tree-sitter-cpp)
corvalt_grammar(go         tree-sitter-go)
corvalt_grammar(java       tree-sitter-java)
corvalt_grammar(c_sharp    tree-sitter-c-sharp)
corvalt_grammar(rust       tree-sitter-rust)
corvalt_grammar(swift      tree-sitter-swift)

# The C/C++ grammar's table answered by index, made at build time and kept in
# the program (see cmake/CppGrammarTable.c).
add_executable(corvalt_grammar_table_gen "${CMAKE_SOURCE_DIR}/cmake/GrammarTableGen.c")
target_link_libraries(corvalt_grammar_table_gen PRIVATE tree_sitter_core ts_grammar_cpp)
set_target_properties(corvalt_grammar_table_gen PROPERTIES C_STANDARD 11)
set(_cpp_table "${CMAKE_BINARY_DIR}/generated/cpp_direct_table.bin")
add_custom_command(OUTPUT "${_cpp_table}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND corvalt_grammar_table_gen "${_cpp_table}"
  DEPENDS corvalt_grammar_table_gen
  COMMENT "Writing the C/C++ grammar's direct parse table")
add_library(corvalt_grammar_tables STATIC "${CMAKE_SOURCE_DIR}/cmake/CppGrammarTable.c")
target_compile_definitions(corvalt_grammar_tables PRIVATE
  CORVALT_CPP_TABLE_FILE="${_cpp_table}")
set_source_files_properties("${CMAKE_SOURCE_DIR}/cmake/CppGrammarTable.c" PROPERTIES
  OBJECT_DEPENDS "${_cpp_table}")
set_target_properties(corvalt_grammar_tables PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
