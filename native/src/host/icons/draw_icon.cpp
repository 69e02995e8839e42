// Draws the application icon (a mountain under a low sun and a cloud) at every
// size the desktop asks for: frerin_draw_icon <output folder> (native/icons).
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

void draw(cairo_t* cr, double s) {
  // Rounded tile with a dusk sky.
  const double r = s * 0.2;
  // Cairo's y axis points down, so the angles run clockwise from the top right corner; each arc is
  // joined to the one before by a straight edge that cairo adds itself.
  cairo_new_sub_path(cr);
  cairo_arc(cr, s - r, r, r, -M_PI / 2, 0);
  cairo_arc(cr, s - r, s - r, r, 0, M_PI / 2);
  cairo_arc(cr, r, s - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, s);
  cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.09, 0.16, 0.36);
  cairo_pattern_add_color_stop_rgb(sky, 0.62, 0.20, 0.47, 0.66);
  cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.96, 0.72, 0.52);
  cairo_set_source(cr, sky);
  // The outline has to survive this fill because the clip below uses it. The clip then trims the
  // mountain, whose base runs from -0.05 s to 1.05 s, to the rounded tile.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(sky);
  cairo_clip(cr);

  // Low sun.
  cairo_arc(cr, s * 0.68, s * 0.42, s * 0.13, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 1.0, 0.86, 0.55);
  cairo_fill(cr);

  // Mountain with a snow cap.
  cairo_move_to(cr, -s * 0.05, s);
  cairo_line_to(cr, s * 0.40, s * 0.36);
  cairo_line_to(cr, s * 0.60, s * 0.58);
  cairo_line_to(cr, s * 0.72, s * 0.50);
  cairo_line_to(cr, s * 1.05, s);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.15, 0.22, 0.33);
  cairo_fill(cr);
  cairo_move_to(cr, s * 0.40, s * 0.36);
  cairo_line_to(cr, s * 0.53, s * 0.51);
  cairo_line_to(cr, s * 0.46, s * 0.49);
  cairo_line_to(cr, s * 0.40, s * 0.55);
  cairo_line_to(cr, s * 0.34, s * 0.48);
  cairo_line_to(cr, s * 0.28, s * 0.53);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.95, 0.97, 1.0);
  cairo_fill(cr);

  // Cloud drifting past the peak, one outline so its parts do not show through.
  cairo_new_path(cr);
  // Without a new sub-path, cairo would join the end of one circle to the start of the next with a
  // line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, s * 0.20, s * 0.27, s * 0.08, 0, 2 * M_PI);
  cairo_new_sub_path(cr);
  cairo_arc(cr, s * 0.31, s * 0.22, s * 0.10, 0, 2 * M_PI);
  cairo_new_sub_path(cr);
  cairo_arc(cr, s * 0.42, s * 0.27, s * 0.075, 0, 2 * M_PI);
  cairo_rectangle(cr, s * 0.20, s * 0.26, s * 0.22, s * 0.09);
  // Circles and rectangle all run the same way round, so their overlaps count as filled; the
  // even-odd rule would leave holes there.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgb(cr, 0.98, 0.99, 1.0);
  cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frerin_draw_icon <output folder>\n");
    return 2;
  }
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    // A failed creation still returns a surface, in an error state that drawing ignores and the
    // PNG write below reports.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    draw(cr, size);
    cairo_destroy(cr);
    const std::string file = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size) + ".png";
    // The first failed write ends the run, and the smaller sizes already written stay in the
    // folder.
    if (cairo_surface_write_to_png(surface, file.c_str()) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
    cairo_surface_destroy(surface);
  }
  return 0;
}
