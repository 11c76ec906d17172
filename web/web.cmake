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
  # Reads and writes wait for the page without blocking it: Asyncify around the two WASI
  # calls that read(2) and write(2) go through, which web/wasm/io.js replaces.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=8192
  "-sASYNCIFY_IMPORTS=[\"wasi_snapshot_preview1.fd_read\",\"wasi_snapshot_preview1.fd_write\"]"
  # The program catches std::bad_alloc; without this every throw would abort.
  -sDISABLE_EXCEPTION_CATCHING=0
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=2MB -sMAXIMUM_MEMORY=${BSTREE_WEB_MAXIMUM_HEAP}
  -sTOTAL_STACK=256KB
  # An ES module, the WebAssembly inside it, bundled into the page's one script: it opens
  # from file://, where a separate .wasm file or an ES module may not be fetched.
  -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createBstree -sENVIRONMENT=web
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

  # The page: index.html and its icon, and esbuild's bundles of web/'s modules (page.js,
  # the program inside it) and of its stylesheets (main.css), xterm.js's among them; the
  # folder is made anew, so that nothing stale stays in it.
  file(GLOB bstree_web_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.js
    ${CMAKE_SOURCE_DIR}/web/*.css)
  set(bstree_esbuild ${CMAKE_COMMAND} -E env "NODE_PATH=${bstree_npm_dir}/node_modules"
    ${bstree_npm_dir}/node_modules/.bin/esbuild --bundle --minify --log-level=warning)
  add_custom_command(OUTPUT ${BSTREE_WEB_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${BSTREE_WEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BSTREE_WEB_DIR}
    COMMAND ${bstree_esbuild} ${CMAKE_SOURCE_DIR}/web/page.js --format=iife
      --alias:bstree-program=${bstree_wasm_dir}/bstree.js --loader:.css=text
      # The program's runtime asks for its own address, which it needs only to fetch files
      # apart from it: it has none.
      --log-override:empty-import-meta=silent
      --outfile=${BSTREE_WEB_DIR}/page.js
    COMMAND ${bstree_esbuild} ${CMAKE_SOURCE_DIR}/web/main.css --outfile=${BSTREE_WEB_DIR}/page.css
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/index.html
      ${CMAKE_SOURCE_DIR}/web/icon.svg ${BSTREE_WEB_DIR}
    DEPENDS ${bstree_web_sources} ${CMAKE_SOURCE_DIR}/web/index.html
      ${CMAKE_SOURCE_DIR}/web/icon.svg ${bstree_wasm_dir}/bstree.js
      ${bstree_npm_dir}/node_modules/.package-lock.json
    COMMENT "Bundling the page into ${BSTREE_WEB_DIR}" VERBATIM)
  add_custom_target(web ALL DEPENDS ${BSTREE_WEB_DIR}/index.html)
else()
  message(STATUS "The page is not built here (BSTREE_WEB is off), and its tests are skipped: "
    "tools/deps web, then make web")
  add_custom_target(web
    COMMAND ${CMAKE_COMMAND} -E echo "the page is not built here (BSTREE_WEB is off): tools/deps web, then make web"
    COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
endif()

# The page's tests: `ctest -L web`, one node script each, given the build folder. They test
# the page's scripts, not the program, so the sanitizers' build skips them (its program prints
# the same bytes, and starts ten times slower for the reader's thousands of runs), and so does
# a cross build, whose program node cannot start. Each says in one line why it is skipped
# where node, a browser or the page is missing; a missing engine fails in CI.
#   name                file in web/tests/     what it tests
set(bstree_web_tests
  web_terminal          terminal.test.js       # the line discipline, against Linux's own at a pty
  web_diagram_reader    diagram-reader.test.js # the reader of the diagram, against the program
  web_announcer         announcer.test.js      # what a screen reader is told, output cut anywhere
  web_drawing           drawing.test.js        # the drawing, on a page of its own
  web_page              page.test.js           # the page against the native program at a pty
  web_page_drawing      page-drawing.test.js   # the drawing in the page
  web_page_keys         page-keys.test.js      # copy and paste, Tab, soft keyboards, on-screen keys
  web_page_phones       page-phones.test.js    # phones and tablets
  web_page_a11y         page-a11y.test.js      # a screen reader, the keyboard alone, paper
  web_page_links        page-links.test.js     # the drawing and the terminal linked
  web_page_csp          page-csp.test.js       # served with the least Content-Security-Policy
  web_page_timeline     page-timeline.test.js  # the timeline, starting again from a turn, Undo
  web_page_look         page-look.test.js      # zoom, colours, text size, the legend, paper's lines
  web_page_compare      page-compare.test.js   # compare orders: a second program beside the session
  web_engine_chromium   engines.test.js        # the page in each browser engine
  web_engine_firefox    engines.test.js
  web_engine_webkit     engines.test.js)

if(BUILD_TESTING)
  set(bstree_skip_code 77)
  while(bstree_web_tests)
    list(POP_FRONT bstree_web_tests name file)
    set(engine "")  # engines.test.js is told which engine
    if(name MATCHES "^web_engine_(.*)")
      set(engine ${CMAKE_MATCH_1})
    endif()
    if(BSTREE_SANITIZE OR CMAKE_CROSSCOMPILING)
      add_test(NAME ${name} COMMAND sh -c
        "echo 'a sanitizers or cross build: the page tests are skipped'; exit ${bstree_skip_code}")
    elseif(BSTREE_NODE)
      add_test(NAME ${name} COMMAND ${BSTREE_NODE} ${CMAKE_SOURCE_DIR}/web/tests/${file}
        ${CMAKE_BINARY_DIR} ${engine})
    else()
      add_test(NAME ${name} COMMAND sh -c
        "echo 'node not found: the page tests are skipped'; exit ${bstree_skip_code}")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS web SKIP_RETURN_CODE ${bstree_skip_code}
      TIMEOUT 1200 ENVIRONMENT
      "BSTREE_PROGRAM=$<TARGET_FILE:bstree>;BSTREE_NODE_MODULES=${bstree_npm_dir}/node_modules")
  endwhile()
endif()
