{
  "targets": [
    {
      "target_name": "quorvane",
      "sources": ["src/quorvane_node.c", "<!@(node scripts/library.js --sources)"],
      "include_dirs": ["<!@(node scripts/library.js --include-dirs)"],
      "libraries": ["<!@(node scripts/library.js --libs)"],
      "ldflags": ["<!@(node scripts/library.js --ldflags)"],
      "cflags_c": ["-std=c99", "-Wall", "-Wextra", "-Wpedantic"],
      "cflags_cc!": ["-fno-exceptions", "-fno-rtti", "-std=gnu++17"],
      "cflags_cc": ["<!@(node scripts/library.js --cxx-standard)", "-fexceptions", "-fvisibility=hidden",
                    "-fvisibility-inlines-hidden", "-Wall", "-Wextra", "-Wpedantic", "-Wshadow",
                    "-Wconversion", "-Wno-sign-conversion", "-Wformat=2", "-Wvla",
                    "-Wimplicit-fallthrough", "-Wmissing-field-initializers", "-Wtype-limits",
                    "-Wnon-virtual-dtor", "-Wno-psabi"]
    }
  ]
}
