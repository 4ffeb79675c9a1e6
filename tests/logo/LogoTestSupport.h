#ifndef LOGO_TEST_SUPPORT_H
#define LOGO_TEST_SUPPORT_H

#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed with its files.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  const std::string& Dir() const { return dir; }

 private:
  std::string dir;
};

void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);
bool FileExists(const std::string& path);

// What a finished program left behind.
struct RunResult {
  int status = -1;  // exit status, or -1 when it did not exit normally (crash)
  std::string out;
  std::string err;
};

// Starts a program (no shell) in `workDir` with the given arguments (argv[0] is
// `program`), waits for it and collects its standard output and error. A program
// without "/" is looked up in PATH.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir);

// The part of a logo document after the prologue (after "%%EndProlog\n").
std::string PageBody(const std::string& document);

// Renders a PostScript file with Ghostscript to one PNG per page in `outDir` and
// returns the number of pages; fails the running test when Ghostscript reports an error.
int RenderedPageCount(const std::string& psFile, const std::string& outDir);

// An RGB raster read from a binary PPM file (as Ghostscript's ppmraw device writes it).
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* Pixel(int x, int y) const { return &rgb[3 * (y * width + x)]; }
};

// Renders the first page at 72 dots per inch on a 612 x 792 point page, so that one pixel
// is one point and row r holds page height y = 792 - r.
Raster RenderFirstPage(const std::string& psFile, const std::string& outDir);

// Bounding box, in pixels, of the pixels that satisfy the colour test; empty when none.
struct PixelBox {
  bool empty = true;
  int left = 0, right = 0, top = 0, bottom = 0;
};
template <typename ColourTest>
PixelBox BoxOf(const Raster& raster, ColourTest test) {
  PixelBox box;
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      const unsigned char* p = raster.Pixel(x, y);
      if (!test(p[0], p[1], p[2])) continue;
      if (box.empty) {
        box = {false, x, x, y, y};
      } else {
        if (x < box.left) box.left = x;
        if (x > box.right) box.right = x;
        if (y < box.top) box.top = y;
        if (y > box.bottom) box.bottom = y;
      }
    }
  }
  return box;
}

#endif
