{
  "targets": [
    {
      "target_name": "quorvane",
      "sources": ["src/quorvane_node.c"],
      "include_dirs": ["<!@(node scripts/pkg-config.js --include-dirs)"],
      "libraries": ["<!@(node scripts/pkg-config.js --libs)"],
      "ldflags": ["<!@(node scripts/pkg-config.js --rpath)"],
      "cflags": ["-std=c99", "-Wall", "-Wextra", "-Wpedantic"]
    }
  ]
}
