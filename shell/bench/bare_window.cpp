// The start-up benchmark's reference: a bare GTK 3 window with a WebKitGTK 4.1 web view loading a
// small page, nothing else. It writes the same marks as the program (`QUILLMOOR_BENCH_MARKS`):
// `window-shown`, then `load-finished` when the page has loaded. With `--stay` it keeps running
// after that (the memory benchmark reads its size) until it is ended by a signal.

#include "app_config.hpp"
#include "bench_marks.hpp"
#include "posix_platform.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* k_page =
    "<!doctype html><html><head><meta charset=utf-8><title>Bare</title>"
    "<style>body{font-family:sans-serif;background:#17131a;color:#f3e6d4}</style></head>"
    "<body><h1>Bare window</h1><p>A small page for the start-up reference.</p></body></html>";

struct Run {
    quillmoor::BenchMarks* marks;
    bool stay;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* run = static_cast<Run*>(data);
    run->marks->mark("load-finished");
    if (!run->stay) gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = std::getenv(quillmoor::k_bench_marks_variable);
    quillmoor::BenchMarks marks(path != nullptr ? path : "", &quillmoor::posix::ms_since_process_start);
    marks.mark("main-entered");
    Run run{&marks, argc > 1 && std::string(argv[1]) == "--stay"};
    gtk_init(&argc, &argv);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare window");
    // The same size as the application's window, so both paint as many pixels.
    gtk_window_set_default_size(GTK_WINDOW(window), quillmoor::app_config::kMainWindowWidth,
                                quillmoor::app_config::kMainWindowHeight);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &run);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), k_page, "about:blank");
    gtk_widget_show_all(window);
    marks.mark("window-shown");
    gtk_main();
    return 0;
}
