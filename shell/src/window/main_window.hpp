#pragma once
// The application window `main`: a toolkit window holding the web view that renders the
// interface from the application's own origin. The header names no toolkit type; the GTK +
// WebKitGTK implementation is gtk.main_window.cpp.

#include "platform.hpp"
#include "window/asset_catalog.hpp"
#include "window/bridge.hpp"
#include "window/facility_commands.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmoor {

// The custom scheme the embedded interface is served from: quillmoor://app/home/.
inline constexpr const char* k_app_scheme = "quillmoor";
inline constexpr const char* k_app_origin = "quillmoor://app";

struct MainWindowOptions {
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    Colour background;
    // Sent with every response of the application's origin.
    std::string content_security_policy;
    // Local storage and caches of the web view, kept across runs.
    std::string web_data_folder;
    std::string web_cache_folder;
    // Origins whose pages the window shows; the bridge decides separately whom it answers.
    std::vector<std::string> shown_origins;
    // Development and tests: the page's console lines go to standard output.
    bool console_to_stdout = false;
    // Development: the web inspector.
    bool developer_extras = false;
    // Called each time the main frame's page has finished loading (benchmark marks).
    std::function<void()> on_page_loaded;
};

class MainWindow : public Taskbar, public WindowFacilities {
public:
    // Creates the window and its web view, not yet shown. `assets` serves the application's origin
    // and must outlive the window; `icon_pngs` are the application icon in its sizes (the 128-pixel
    // one carries the attention badge). `on_close` runs when the user closes the window.
    static Result<std::unique_ptr<MainWindow>> create(MainWindowOptions options, const AssetCatalog& assets,
                                                      const std::vector<std::string>& icon_pngs,
                                                      std::function<void()> on_close);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Answers the page's calls from now on; the page script that defines window.__QUILLMOOR__ is
    // installed for every later page load.
    void attach_bridge(const Bridge& bridge);
    void load(const std::string& uri);
    void show();
    // Shows the window, un-minimises it and gives it the keyboard focus, in that order.
    void present();
    // The title bar's caption and caption-text colours. GTK draws our own header bar, so they
    // apply; answers whether they did.
    bool set_caption_colours(Colour caption, Colour text);

    // Taskbar: GTK has no overlay on the taskbar button, so the badge is drawn over the
    // application icon and set as the window icon.
    Status set_overlay(const RgbaImage& image) override;
    Status clear_overlay() override;

    // WindowFacilities
    Status open_url(const std::string& url) override;
    Status set_theme(WindowTheme theme) override;
    Status set_background_colour(Colour colour) override;
    // A native chooser, modal over the window.
    Result<std::vector<std::string>> choose_paths(const OpenDialogRequest& request) override;

    struct Impl;

private:
    explicit MainWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillmoor
