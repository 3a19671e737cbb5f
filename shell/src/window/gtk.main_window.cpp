/*
 * Builds the application's GTK window with a WebKit view inside it, serves the embedded pages to
 * that view and links the page with the shell. MainWindow::create assembles the pieces and gives
 * WebKit and GTK a raw pointer to one heap-allocated Impl, whose static callbacks answer page
 * requests, script messages, navigations and close attempts. The public methods act on that same
 * Impl, so its address has to stay fixed while the window lives. attach_bridge has to come before
 * load: its script is injected when a document starts, and until then messages are answered with
 * an error. Icon setting and memory trimming are put off to main-loop sources, which the
 * destructor removes.
 */
#include "window/main_window.hpp"

#include "bench_marks.hpp"
#include "window/bridge_script.hpp"
#include "window/gtk_handle.hpp"
#include "window/icon_overlay.hpp"
#include "window/navigation_policy.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <iostream>

namespace quillmoor {

namespace {

// One name in three places: the signal detail and the handler registration in create, and the
// script made in attach_bridge. If they differed, the page's messages would not reach on_message.
constexpr const char* k_message_handler = "quillmoor";

// GTK itself holds a reference to a toplevel window, so dropping ours would not close it;
// gtk_widget_destroy does, and it takes down the header bar and web view inside as well.
struct WidgetDestroyer {
    void operator()(GtkWidget* widget) const {
        if (widget != nullptr) gtk_widget_destroy(widget);
    }
};

// One write per line, so a line cannot be split by the service's lines relayed from other threads.
void log_line(const std::string& text) {
    const std::string line = "[shell] " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Colour keeps alpha as 0 to 255 and CSS wants 0 to 1, so 128 is written as 0.502. The longest
// result, "rgba(255,255,255,1.000)", is 23 characters, well within the buffer.
std::string css_colour(Colour c) {
    char text[40];
    std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.3f)", c.red, c.green, c.blue, c.alpha / 255.0);
    return text;
}

GdkRGBA gdk_colour(Colour c) { return {c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0}; }

// Decodes a whole PNG held in memory into tightly packed RGBA rows. A failure at any step comes
// back as an Error, which makes create give up.
Result<RgbaImage> decode_png(const std::string& png) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    GError* raw_error = nullptr;
    // The loader has to be closed before its result is used, as closing is what reports a
    // truncated image. raw_error stays null when no loader could be made, hence the fallback text
    // below.
    if (!loader || !gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(),
                                            &raw_error) ||
        !gdk_pixbuf_loader_close(loader.get(), &raw_error)) {
        GErrorPtr error(raw_error);
        return Error{std::string("cannot read an application icon: ") + (error ? error->message : "no PNG loader")};
    }
    // The pixbuf belongs to the loader, so the loader has to stay alive until the pixels are
    // copied. The copy reads one byte per channel, so other sample depths are refused.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
        return Error{"cannot read an application icon: unexpected pixel format"};
    }
    const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
    const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
    const auto channels = static_cast<std::uint32_t>(gdk_pixbuf_get_n_channels(pixbuf));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    // Source rows may be padded, so they advance by stride; the target has no padding. With 3
    // channels and a width of 10, a row holds 30 bytes but may take 32, while its copy takes 40.
    // Images without an alpha channel become fully opaque.
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const guchar* src = pixels + y * stride + x * channels;
            std::uint8_t* dst = &image.rgba[(std::size_t{y} * width + x) * 4];
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = channels == 4 ? src[3] : 255;
        }
    }
    return image;
}

GObjectPtr<GdkPixbuf> to_pixbuf(const RgbaImage& image) {
    // g_bytes_new copies the pixels, so the pixbuf does not depend on `image` afterwards. The
    // pixbuf holds its own reference to the bytes, and ours is dropped below.
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                           static_cast<int>(image.width),
                                                           static_cast<int>(image.height),
                                                           static_cast<int>(image.width * 4)));
    g_bytes_unref(bytes);
    return pixbuf;
}

}  // namespace

// The state behind MainWindow and the `data` pointer of every callback here. It is created on the
// heap and only its unique_ptr is moved, so the pointers handed out in create stay valid.
struct MainWindow::Impl {
    MainWindowOptions options;
    // Borrowed: the catalog has to outlive the window, since serve reads from it on each request.
    const AssetCatalog& assets;
    std::vector<RgbaImage> icons;
    // The unmarked icon that set_overlay draws on; it is not changed after create, so badges do
    // not pile up.
    RgbaImage badge_base;
    std::function<void()> on_close;
    // Borrowed, and null until attach_bridge; on_message checks for that.
    const Bridge* bridge = nullptr;
    // The desktop's dark preference as found in create, before set_theme can change it; this is
    // what WindowTheme::System goes back to.
    bool initial_prefer_dark = false;

    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> content;
    GObjectPtr<GtkCssProvider> window_css;
    GObjectPtr<GtkCssProvider> caption_css;
    std::unique_ptr<GtkWidget, WidgetDestroyer> window;
    GtkWidget* header = nullptr;  // owned by the window
    WebKitWebView* view = nullptr;  // owned by the window
    guint icons_source = 0;  // the pending first setting of the icons, if any
    guint trim_source = 0;   // the pending return of freed memory, if any

    Impl(MainWindowOptions o, const AssetCatalog& a) : options(std::move(o)), assets(a) {}

    ~Impl() {
        // Both sources carry a raw pointer to this object and would fire into freed memory if left
        // pending. An ID of 0 means none is pending and is not passed to g_source_remove.
        cancel_first_icons();
        if (trim_source != 0) g_source_remove(trim_source);
        // The window (and the web view in it) goes first: nothing may call back into a half-gone
        // Impl through the scheme or message handlers after this.
        if (content) {
            // `content` is null when create failed before making it. It is reference-counted and
            // could outlive this object, so its handler is disconnected by hand.
            g_signal_handlers_disconnect_by_data(content.get(), this);
        }
        window.reset();
    }

    // The icons go to the window once the shell is idle after showing it: handing them over
    // converts every size for the display, some 25 ms that would otherwise hold up serving the
    // first page.
    void set_first_icons_when_idle() {
        // Showing the window again before the idle callback has run does not queue a second one.
        if (icons_source != 0) return;
        icons_source = g_idle_add_full(
            G_PRIORITY_LOW,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<Impl*>(data);
                // Cleared first because set_icons calls cancel_first_icons, which would otherwise
                // remove the source that is running right now.
                self->icons_source = 0;
                self->set_icons(self->icons);
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    // The allocator keeps the pages the start-up freed, among them every file served (each one
    // decompressed into a buffer of its own, freed once the web view has read it). A few seconds
    // after a page has loaded, when its late files (the chat's code, the faces) have been read
    // too, the free pages go back to the system: 1.4 MB of the shell's memory at idle.
    void give_back_served_memory_soon() {
#if defined(__GLIBC__)
        // Each finished load restarts the wait, so the three seconds count from the latest one and
        // several quick loads cause a single trim.
        if (trim_source != 0) g_source_remove(trim_source);
        trim_source = g_timeout_add_seconds(
            3,
            [](gpointer data) -> gboolean {
                // The source ends with this call, so its ID is forgotten; otherwise the next load
                // or the destructor would try to remove a source that is gone.
                static_cast<Impl*>(data)->trim_source = 0;
                malloc_trim(0);
                return G_SOURCE_REMOVE;
            },
            this);
#endif
    }

    void cancel_first_icons() {
        if (icons_source != 0) g_source_remove(icons_source);
        icons_source = 0;
    }

    // Colours both layers: the GTK window through CSS, and the web view's own backdrop, which
    // shows until the page paints. Loading the provider replaces its earlier rule. Both window_css
    // and view have to exist, which is why create calls this only after making them.
    void set_window_background(Colour colour) {
        const std::string css = "window.quillmoor-main { background-color: " + css_colour(colour) + "; }";
        gtk_css_provider_load_from_data(window_css.get(), css.c_str(), -1, nullptr);
        const GdkRGBA rgba = gdk_colour(colour);
        webkit_web_view_set_background_color(view, &rgba);
    }

    void set_icons(const std::vector<RgbaImage>& images) {
        // Icons set before the first ones are due (the attention badge) are not replaced by them.
        cancel_first_icons();
        // The list holds bare pointers, while `pixbufs` keeps the images alive until the window
        // has taken its own references. g_list_free then releases just the list's nodes.
        GList* list = nullptr;
        std::vector<GObjectPtr<GdkPixbuf>> pixbufs;
        for (const auto& image : images) {
            pixbufs.push_back(to_pixbuf(image));
            list = g_list_append(list, pixbufs.back().get());
        }
        gtk_window_set_icon_list(GTK_WINDOW(window.get()), list);
        g_list_free(list);
    }

    // Answers one request for the application's scheme. The origin is compared as well as the
    // scheme, so another host under the same scheme gets a 404 without the catalog being asked.
    static void serve(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        // An address with no path at all is the origin's root.
        const char* path = webkit_uri_scheme_request_get_path(request);
        ServedAsset asset = origin_of(uri != nullptr ? uri : "") == k_app_origin
                                ? self->assets.serve(path != nullptr && *path != '\0' ? path : "/")
                                : ServedAsset{404, "text/plain", "Not found."};
        // The stream keeps the decompressed file itself rather than a copy of it.
        const auto size = static_cast<gint64>(asset.body.size());
        // The size is read before this move empties asset.body. The data pointer is taken from the
        // new string, not the old one, because a short text lives inside the string object and
        // changes address when moved. The free function deletes the string when the last reference
        // to the bytes goes.
        auto* body = new std::string(std::move(asset.body));
        GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                                   [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
        // The stream holds the bytes and the response holds the stream, so the local references
        // can all be released here while WebKit is still reading.
        GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
        g_bytes_unref(bytes);
        GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
        webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(asset.status),
                                              asset.status == 200 ? "OK" : "Not Found");
        webkit_uri_scheme_response_set_content_type(response.get(), asset.mime.c_str());
        // The policy goes out with every answer, the 404 ones included. The response takes over
        // these headers, so they are not released here.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", self->options.content_security_policy.c_str());
        soup_message_headers_append(headers, "Content-Type", asset.mime.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    // Answers one script message before returning, on the thread that runs the main loop, so a
    // slow command holds up the window.
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // The address comes from the view and not from the message, so the page cannot name a
        // different one for itself when the bridge checks its origin.
        const char* page = webkit_web_view_get_uri(self->view);
        std::string message;
        // Anything but a string goes to the bridge as an empty message, so the page still gets a
        // reply.
        if (jsc_value_is_string(value)) {
            GCharPtr text(jsc_value_to_string(value));
            message = text ? text.get() : "";
        }
        const std::string answer =
            self->bridge != nullptr ? self->bridge->handle(page != nullptr ? page : "", message)
                                    : R"({"ok":false,"error":"The shell is still starting; try again in a moment."})";
        GObjectPtr<JSCValue> result(jsc_value_new_string(jsc_value_get_context(value), answer.c_str()));
        webkit_script_message_reply_return_value(reply, result.get());
        // TRUE tells WebKit that the reply has been dealt with here.
        return TRUE;
    }

    // Turns WebKit's question into a NavigationRequest, lets decide_navigation choose, and carries
    // out the verdict. Each verdict settles the decision exactly once, and TRUE then keeps
    // WebKit's default handling from settling it again.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        // Response decisions are another type, for which the navigation cast below would be
        // invalid; FALSE leaves them to WebKit.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* self = static_cast<Impl*>(data);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const auto modifiers = webkit_navigation_action_get_modifiers(action);
        NavigationRequest request;
        request.uri = uri != nullptr ? uri : "";
        request.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        request.mouse_button = webkit_navigation_action_get_mouse_button(action);
        request.ctrl = (modifiers & GDK_CONTROL_MASK) != 0;
        request.shift = (modifiers & GDK_SHIFT_MASK) != 0;
        request.alt = (modifiers & GDK_MOD1_MASK) != 0;
        // Meta and Super both count as `meta`, since desktops differ in which of them the logo key
        // reports.
        request.meta = (modifiers & (GDK_META_MASK | GDK_SUPER_MASK)) != 0;
        switch (decide_navigation(request, self->options.shown_origins)) {
            case NavigationVerdict::Load:
                webkit_policy_decision_use(decision);
                break;
            case NavigationVerdict::OpenExternally: {
                webkit_policy_decision_ignore(decision);
                // The link is already ignored in the view, so a failure to open it is only logged
                // and the current page stays.
                const auto opened = self->open(request.uri);
                if (!opened.ok()) log_line("could not open a link: " + opened.error());
                break;
            }
            case NavigationVerdict::Refuse:
                webkit_policy_decision_ignore(decision);
                log_line("refused to leave the application for " + request.uri);
                break;
        }
        return TRUE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // The signal also reports the earlier stages of a load. The finished stage comes for each
        // page load, and after a failed one too, so on_page_loaded may run more than once.
        if (event != WEBKIT_LOAD_FINISHED) return;
        if (self->options.on_page_loaded) self->options.on_page_loaded();
        self->give_back_served_memory_soon();
    }

    // Without a TRUE from here GTK would destroy the window on a close request, leaving `window`,
    // `header` and `view` pointing at dead widgets.
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->on_close) self->on_close();
        // The application ends the window itself once its exit hooks have run.
        return TRUE;
    }

    // Shared by MainWindow::open_url and by links that on_decide_policy sends outside. The window
    // is passed as the parent for anything the system shows while opening.
    Status open(const std::string& uri) {
        GError* raw_error = nullptr;
        if (!gtk_show_uri_on_window(GTK_WINDOW(window.get()), uri.c_str(), GDK_CURRENT_TIME, &raw_error)) {
            GErrorPtr error(raw_error);
            return Error{"The address could not be opened: " + std::string(error ? error->message : "unknown error")};
        }
        return done();
    }
};

MainWindow::MainWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because deleting Impl needs its full definition, which only this source has.
MainWindow::~MainWindow() = default;

// Assembles the window without showing it or loading a page. On an early Error return, Impl's
// destructor releases whatever was made so far, so its members have to cope with being null.
Result<std::unique_ptr<MainWindow>> MainWindow::create(MainWindowOptions options, const AssetCatalog& assets,
                                                       const std::vector<std::string>& icon_pngs,
                                                       std::function<void()> on_close) {
    auto impl = std::make_unique<Impl>(std::move(options), assets);
    impl->on_close = std::move(on_close);
    for (const auto& png : icon_pngs) {
        auto image = decode_png(png);
        if (!image) return Error{image.error()};
        impl->icons.push_back(std::move(image).value());
    }
    if (impl->icons.empty()) return Error{"the application icons are missing"};
    // The first icon is the fallback; one that is 128 pixels wide replaces it, the last such if
    // there are several.
    impl->badge_base = impl->icons.front();
    for (const auto& icon : impl->icons) {
        if (icon.width == 128) impl->badge_base = icon;
    }

    // The `options` parameter has been moved from, so everything below reads the copy kept in
    // Impl.
    auto& o = impl->options;
    // The page's script engine without its optimising tier: the page runs short bursts of interface
    // code, and compiling them again in the background cost more than it saved. Streamed replies
    // drew with less work per frame and the web process kept some 35 MB less. A value already in
    // the environment is left as it is.
    g_setenv("JSC_useDFGJIT", "false", FALSE);
    // Created after the variable above is set, because web processes inherit this process's
    // environment when they start.
    GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
        "base-data-directory", o.web_data_folder.c_str(), "base-cache-directory", o.web_cache_folder.c_str(), nullptr));
    impl->context.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl->context.get());
    // Marked secure, the scheme counts as a secure context for web features; marked CORS-enabled,
    // it can take part in cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, k_app_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, k_app_scheme);
    webkit_web_context_register_uri_scheme(impl->context.get(), k_app_scheme, &Impl::serve, impl.get(), nullptr);

    impl->content.reset(webkit_user_content_manager_new());
    // Connected before the handler is registered, so a message cannot arrive with nobody
    // listening. The part after "::" limits the signal to this handler's name.
    g_signal_connect(impl->content.get(), (std::string("script-message-with-reply-received::") + k_message_handler).c_str(),
                     G_CALLBACK(&Impl::on_message), impl.get());
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(impl->content.get(),
                                                                               k_message_handler, nullptr)) {
        return Error{"the command bridge could not be registered with the web view"};
    }

    impl->window.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = GTK_WINDOW(impl->window.get());
    // The class that the rule in set_window_background selects; the two names have to match.
    gtk_style_context_add_class(gtk_widget_get_style_context(impl->window.get()), "quillmoor-main");
    gtk_window_set_title(window, o.title.c_str());
    gtk_window_set_default_size(window, o.width, o.height);
    // Only the minimum fields are filled in, and GDK_HINT_MIN_SIZE tells GTK to read only those.
    GdkGeometry geometry{};
    geometry.min_width = o.min_width;
    geometry.min_height = o.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    impl->window_css.reset(gtk_css_provider_new());
    gtk_style_context_add_provider(gtk_widget_get_style_context(impl->window.get()),
                                   GTK_STYLE_PROVIDER(impl->window_css.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    // Our own header bar, so the caption colours can be the application's on every desktop.
    impl->header = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(impl->header), o.title.c_str());
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(impl->header), TRUE);
    gtk_window_set_titlebar(window, impl->header);
    impl->caption_css.reset(gtk_css_provider_new());
    gtk_style_context_add_provider(gtk_widget_get_style_context(impl->header),
                                   GTK_STYLE_PROVIDER(impl->caption_css.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    // The context and content manager can be given only at construction, so both are prepared
    // first. The new view has a floating reference, which the window takes over when the view is
    // added to it below.
    impl->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl->context.get(),
                                              "user-content-manager", impl->content.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(impl->view);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, o.console_to_stdout);
    webkit_settings_set_enable_developer_extras(settings, o.developer_extras);
    // A script cannot open windows unless the user's own action led to it.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(impl->view));
    impl->set_window_background(o.background);

    g_signal_connect(impl->view, "decide-policy", G_CALLBACK(&Impl::on_decide_policy), impl.get());
    g_signal_connect(impl->view, "load-changed", G_CALLBACK(&Impl::on_load_changed), impl.get());
    g_signal_connect(impl->window.get(), "delete-event", G_CALLBACK(&Impl::on_delete), impl.get());

    // Read before set_theme can write the same setting, so the desktop's choice is still known
    // later.
    gboolean prefer_dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    impl->initial_prefer_dark = prefer_dark != FALSE;

    return std::unique_ptr<MainWindow>(new MainWindow(std::move(impl)));
}

// Connects the page to the commands. Only the bridge's address is kept, so it has to outlive the
// window's use of it. Pages loaded earlier do not get the script, and a second call would add
// another script beside the first.
void MainWindow::attach_bridge(const Bridge& bridge) {
    impl_->bridge = &bridge;
    const std::string source = bridge_script(k_message_handler, bridge.page_key(), bridge.trusted_origins(),
                                             bridge.answers(k_bench_mark_command));
    std::vector<std::string> patterns;
    // WebKit's patterns name a host without its port; the script itself compares the whole origin.
    for (const auto& origin : bridge.trusted_origins()) {
        const auto host_start = origin.find("://") + 3;
        const auto port = origin.find(':', host_start);
        patterns.push_back(origin.substr(0, port) + "/*");
    }
    // WebKit expects a null-terminated array of C strings. The pointers are gathered only once
    // `patterns` is complete, because growing that vector could move the strings they point into.
    std::vector<const gchar*> allow;
    for (const auto& pattern : patterns) allow.push_back(pattern.c_str());
    allow.push_back(nullptr);
    // Limited to the top frame, since the script's text carries the page key, and run at document
    // start so that it is ready before the page's own scripts.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
    webkit_user_content_manager_add_script(impl_->content.get(), script);
    webkit_user_script_unref(script);
}

void MainWindow::load(const std::string& uri) { webkit_web_view_load_uri(impl_->view, uri.c_str()); }

void MainWindow::show() {
    gtk_widget_show_all(impl_->window.get());
    // Keys go to the page from the start, not to the header bar's buttons.
    gtk_widget_grab_focus(GTK_WIDGET(impl_->view));
    impl_->set_first_icons_when_idle();
}

// Brings the window forward whether it is hidden, minimised or merely behind others.
void MainWindow::present() {
    gtk_widget_show(impl_->window.get());
    gtk_window_deiconify(GTK_WINDOW(impl_->window.get()));
    gtk_window_present(GTK_WINDOW(impl_->window.get()));
}

// Each call loads the provider afresh, so the new colours replace the earlier ones instead of
// adding to them.
bool MainWindow::set_caption_colours(Colour caption, Colour text) {
    const std::string css = "headerbar { background: " + css_colour(caption) + "; color: " + css_colour(text) +
                            "; border-color: " + css_colour(caption) +
                            "; box-shadow: none; } headerbar .title { color: " + css_colour(text) + "; }";
    return gtk_css_provider_load_from_data(impl_->caption_css.get(), css.c_str(), -1, nullptr) != FALSE;
}

Status MainWindow::set_overlay(const RgbaImage& image) {
    if (!is_well_formed(image)) return Error{"The attention badge is not a valid RGBA image."};
    const auto& base = impl_->badge_base;
    // The badge covers the lower right quarter of the icon, where a taskbar overlay sits.
    const std::uint32_t scale = std::max<std::uint32_t>(1, (base.width / 2) / image.width);
    // With a 128-pixel icon and a 16-pixel badge the scale is 64 / 16 = 4, so the badge covers 64
    // pixels and starts at 64. A 20-pixel badge gets 64 / 20 = 3, covers 60 and starts at 68:
    // scales are whole numbers, and the badge stays flush with the lower right corner.
    const RgbaImage marked = draw_over(base, image, base.width - image.width * scale,
                                       base.height - image.height * scale, scale);
    // The marked icon is the only size given while the badge is up; clear_overlay puts the full
    // set back.
    impl_->set_icons({marked});
    return done();
}

Status MainWindow::clear_overlay() {
    impl_->set_icons(impl_->icons);
    return done();
}

Status MainWindow::open_url(const std::string& url) { return impl_->open(url); }

Status MainWindow::set_theme(WindowTheme theme) {
    // With a desktop that started out dark, System gives dark again even after Light was chosen in
    // between.
    const bool dark = theme == WindowTheme::Dark || (theme == WindowTheme::System && impl_->initial_prefer_dark);
    GtkSettings* settings = gtk_settings_get_default();
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    // Setting it, even to the value it has, makes the toolkit load its theme again and restyle the
    // window: tens of milliseconds of the shell's thread, when the page sets its theme at start.
    if ((current != FALSE) == dark) return done();
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    return done();
}

// Runs the desktop's own dialog and waits for it. Cancelling gives an empty list, not an Error.
Result<std::vector<std::string>> MainWindow::choose_paths(const OpenDialogRequest& request) {
    const GtkFileChooserAction action =
        request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GObjectPtr<GtkFileChooserNative> dialog(
        gtk_file_chooser_native_new(request.title.c_str(), GTK_WINDOW(impl_->window.get()), action, nullptr, nullptr));
    if (!dialog) return Error{"The file dialog could not be shown."};
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog.get()), request.multiple ? TRUE : FALSE);
    std::vector<std::string> chosen;
    // This call runs a nested main loop, so other callbacks of this window can run before it
    // returns.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) return chosen;
    // GTK hands over both the list and its strings. The deleter frees them on return, so each path
    // is copied first.
    const std::unique_ptr<GSList, GSListOfStringsDeleter> names(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog.get())));
    for (const GSList* item = names.get(); item != nullptr; item = item->next) {
        chosen.emplace_back(static_cast<const char*>(item->data));
    }
    return chosen;
}

Status MainWindow::set_background_colour(Colour colour) {
    impl_->set_window_background(colour);
    return done();
}

}  // namespace quillmoor
