# The page: the program built as WebAssembly by emscripten, in a folder of static files
# (build/web/) with the terminal it runs in. `make web` from the top builds it; with
# BSTREE_WEB on (the default where emscripten and npm are found) it is part of every build,
# so that `make test` tests it. Debian's package builds (build type None) leave it out,
# as it needs xterm.js from the npm registry, and so do the sanitizers' builds and cross
# builds, which would test the same page again.

find_program(BSTREE_EMCC emcc)
find_program(BSTREE_NPM npm)
find_program(BSTREE_NODE NAMES node nodejs)
if(BSTREE_EMCC AND BSTREE_NPM AND BSTREE_NODE AND NOT CMAKE_BUILD_TYPE STREQUAL "None"
   AND NOT BSTREE_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  set(bstree_web_default ON)
else()
  set(bstree_web_default OFF)
endif()
option(BSTREE_WEB "Build the page (build/web) with everything else" ${bstree_web_default})

set(BSTREE_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(bstree_npm_dir ${CMAKE_BINARY_DIR}/web-npm)  # node_modules: xterm.js, puppeteer-core
set(bstree_wasm_dir ${CMAKE_BINARY_DIR}/web-wasm)

# The heap may grow to this size, no further; past it the program says it is out of memory.
set(BSTREE_WEB_MAXIMUM_HEAP 256MB)
set(bstree_emcc_flags
  -O2 -DNDEBUG -std=c++17 -Wall -Wextra -Wpedantic
  # Reads wait for the page without blocking it: Asyncify around the two WASI calls that
  # read(2) and write(2) go through, which web/wasm/io.js replaces.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=8192
  "-sASYNCIFY_IMPORTS=[\"wasi_snapshot_preview1.fd_read\",\"wasi_snapshot_preview1.fd_write\"]"
  # The program catches std::bad_alloc; without this every throw would abort.
  -sDISABLE_EXCEPTION_CATCHING=0
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=2MB -sMAXIMUM_MEMORY=${BSTREE_WEB_MAXIMUM_HEAP}
  -sTOTAL_STACK=256KB
  # One classic script, the WebAssembly inside it: opens from file://, where a separate
  # .wasm file or an ES module may not be fetched.
  -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_NAME=createBstree -sENVIRONMENT=web
  -sFILESYSTEM=0 -sINVOKE_RUN=0 -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=callMain
  --js-library ${CMAKE_SOURCE_DIR}/web/wasm/io.js --pre-js ${CMAKE_SOURCE_DIR}/web/wasm/pre.js
  --post-js ${CMAKE_SOURCE_DIR}/web/wasm/post.js)

if(BSTREE_WEB)
  if(NOT (BSTREE_EMCC AND BSTREE_NPM AND BSTREE_NODE))
    message(FATAL_ERROR "BSTREE_WEB needs emscripten (emcc), node and npm: tools/deps web")
  endif()
  file(MAKE_DIRECTORY ${bstree_npm_dir} ${bstree_wasm_dir})
  # Debian's emscripten runs its tools with node, which must find Debian's node modules
  # (acorn) even where node itself does not come from Debian.
  set(bstree_node_path "/usr/share/nodejs")
  if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
    set(bstree_node_path "$ENV{NODE_PATH}:/usr/share/nodejs")
  endif()

  add_custom_command(OUTPUT ${bstree_wasm_dir}/bstree.js
    COMMAND ${CMAKE_COMMAND} -E env "NODE_PATH=${bstree_node_path}"
      ${BSTREE_EMCC} ${bstree_emcc_flags} ${CMAKE_SOURCE_DIR}/main.cpp
      -o ${bstree_wasm_dir}/bstree.js
    DEPENDS ${CMAKE_SOURCE_DIR}/main.cpp ${CMAKE_SOURCE_DIR}/web/wasm/io.js
      ${CMAKE_SOURCE_DIR}/web/wasm/pre.js ${CMAKE_SOURCE_DIR}/web/wasm/post.js
    COMMENT "Building the program as WebAssembly (emcc)" VERBATIM)

  add_custom_command(OUTPUT ${bstree_npm_dir}/node_modules/.package-lock.json
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/package.json
      ${CMAKE_SOURCE_DIR}/web/package-lock.json ${bstree_npm_dir}
    COMMAND ${BSTREE_NPM} ci --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY ${bstree_npm_dir}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/package.json ${CMAKE_SOURCE_DIR}/web/package-lock.json
    COMMENT "Installing xterm.js and the test driver from the npm registry (npm ci)" VERBATIM)

  # Every page file of web/ (a file added there later is taken too), xterm.js, and the
  # program; the folder is made anew, so that nothing stale stays in it.
  file(GLOB bstree_web_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.html
    ${CMAKE_SOURCE_DIR}/web/*.js ${CMAKE_SOURCE_DIR}/web/*.css)
  set(bstree_xterm ${bstree_npm_dir}/node_modules/@xterm)
  add_custom_command(OUTPUT ${BSTREE_WEB_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${BSTREE_WEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BSTREE_WEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${bstree_web_files} ${bstree_xterm}/xterm/lib/xterm.js
      ${bstree_xterm}/xterm/css/xterm.css ${bstree_xterm}/addon-fit/lib/addon-fit.js
      ${bstree_wasm_dir}/bstree.js ${BSTREE_WEB_DIR}
    DEPENDS ${bstree_web_files} ${bstree_wasm_dir}/bstree.js
      ${bstree_npm_dir}/node_modules/.package-lock.json
    COMMENT "Putting the page together in ${BSTREE_WEB_DIR}" VERBATIM)
  add_custom_target(web ALL DEPENDS ${BSTREE_WEB_DIR}/index.html)
else()
  message(STATUS "The page is not built here (BSTREE_WEB is off), and its tests are skipped: "
    "tools/deps web, then make web")
  add_custom_target(web
    COMMAND ${CMAKE_COMMAND} -E echo "the page is not built here (BSTREE_WEB is off): tools/deps web, then make web"
    COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
endif()

# The page's tests: `ctest -L web`. Skipped, with one line saying why, where Chromium or
# the page is missing.
if(BUILD_TESTING)
  if(BSTREE_NODE)
    add_test(NAME web_page COMMAND ${BSTREE_NODE} ${CMAKE_SOURCE_DIR}/web/tests/page_test.js
      ${CMAKE_BINARY_DIR})
    # Copy and paste, Tab, soft keyboards, the on-screen keys; phones and tablets.
    add_test(NAME web_page_keys COMMAND ${BSTREE_NODE}
      ${CMAKE_SOURCE_DIR}/web/tests/page-keys.test.js ${CMAKE_BINARY_DIR})
    add_test(NAME web_page_phones COMMAND ${BSTREE_NODE}
      ${CMAKE_SOURCE_DIR}/web/tests/page-phones.test.js ${CMAKE_BINARY_DIR})
  else()
    foreach(name web_page web_page_keys web_page_phones)
      add_test(NAME ${name} COMMAND sh -c "echo 'web tests skipped: no node'; exit 77")
    endforeach()
  endif()
  set_tests_properties(web_page web_page_keys web_page_phones PROPERTIES LABELS web
    SKIP_RETURN_CODE 77 TIMEOUT 1200)

  # The page in each browser engine against the native program: web_engine_chromium,
  # web_engine_firefox, web_engine_webkit. Skipped where that engine is missing, except in CI.
  foreach(engine chromium firefox webkit)
    if(BSTREE_NODE)
      add_test(NAME web_engine_${engine} COMMAND ${BSTREE_NODE}
        ${CMAKE_SOURCE_DIR}/web/tests/engines.test.js ${CMAKE_BINARY_DIR} ${engine})
    else()
      add_test(NAME web_engine_${engine} COMMAND sh -c "echo 'web tests skipped: no node'; exit 77")
    endif()
    set_tests_properties(web_engine_${engine} PROPERTIES LABELS web SKIP_RETURN_CODE 77 TIMEOUT 900)
  endforeach()
endif()
