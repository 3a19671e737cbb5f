// tolve_desktop_next: the desktop program. Builds the application context, makes sure only one
// instance runs, starts the background service, opens the window `main` on the interface and runs
// until the application ends, stopping the service tree it started on the way out.
//
// Environment read here (besides the folders and editor the shell's logic reads):
//   QUILLMOOR_DEV_SERVER=1   development builds: load the interface from http://localhost:1420
//   QUILLMOOR_START_PAGE     a path on the application's origin ("/_shell/check.html"), or an
//                            http(s) address the window may show without the bridge (tests)
//   QUILLMOOR_WEB_CONSOLE=1  the page's console lines are written to the shell's output (development, tests)
//   QUILLMOOR_BENCH_MARKS    benchmark runs: the file the start-up steps and the page's marks are appended to

#include "app_config.hpp"
#include "app_loop.hpp"
#include "attention_badge.hpp"
#include "bench_marks.hpp"
#include "build_info.hpp"
#include "posix_platform.hpp"
#include "shell_commands.hpp"
#include "tolved_process.hpp"
#include "window/asset_catalog.hpp"
#include "window/bridge.hpp"
#include "window/facility_commands.hpp"
#include "window/main_window.hpp"
#include "window/posix.single_instance.hpp"

#include <glib-unix.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

constexpr std::size_t k_context_stack_size = 8 * 1024 * 1024;

// The window toolkit and web view this run uses, with the versions loaded (not those built against).
std::string toolkit_versions() {
    return "GTK " + std::to_string(gtk_get_major_version()) + "." + std::to_string(gtk_get_minor_version()) + "." +
           std::to_string(gtk_get_micro_version()) + " · WebKitGTK " + std::to_string(webkit_get_major_version()) +
           "." + std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version());
}

// What is fixed before the event loop exists: configuration, embedded files, what the window may do.
struct AppContext {
    AssetCatalog interface_assets{interface_bundle()};
    AssetCatalog resources{resource_bundle()};
    std::vector<std::string> icon_pngs;
    // The window `main` may use these beyond the shell's commands; nothing else is granted.
    std::vector<std::string> window_permissions{k_open_url_command, k_set_theme_command, k_set_background_command,
                                                k_app_info_command};
};

AppContext build_context() {
    AppContext context;
    for (const char* name : {"icons/icon-32.png", "icons/icon-128.png", "icons/icon-256.png"}) {
        auto png = context.resources.file(name);
        if (!png) throw std::runtime_error(std::string("the embedded icon ") + name + " is missing");
        context.icon_pngs.push_back(std::move(*png));
    }
    return context;
}

// Runs `work` on a thread with an 8 MiB stack and waits for it; false when the thread could not be
// created.
bool run_on_large_stack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    const bool made = pthread_attr_setstacksize(&attributes, k_context_stack_size) == 0 &&
                      pthread_create(
                          &thread, &attributes,
                          [](void* data) -> void* {
                              (*static_cast<const std::function<void()>*>(data))();
                              return nullptr;
                          },
                          const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
    if (made) pthread_join(thread, nullptr);
    return made;
}

std::string random_key() {
    std::random_device device;
    std::string key;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", device());
        key += part;
    }
    return key;
}

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

Colour colour_of(app_config::Rgba c) { return {c.r, c.g, c.b, c.a}; }

[[noreturn]] void stop_starting(const std::string& text) {
    std::fprintf(stderr, "[shell] %s\n", text.c_str());
    std::exit(1);
}

int run(int argc, char** argv) {
    BenchMarks marks(env_or_empty(k_bench_marks_variable), &posix::ms_since_process_start);
    marks.mark("main-entered");
    // 1. The application context, on its own thread with a large stack.
    std::optional<AppContext> context;
    std::string context_failure;
    const bool ran = run_on_large_stack([&] {
        try {
            context.emplace(build_context());
        } catch (const std::exception& e) {
            context_failure = e.what();
        } catch (...) {
            context_failure = "unknown error";
        }
    });
    if (!ran) stop_starting("unable to create thread with 8MiB stack");
    if (!context) {
        std::fprintf(stderr, "[shell] the generated application context panicked during creation: %s\n",
                     context_failure.c_str());
        return 101;
    }

    marks.mark("context-built");
    if (!gtk_init_check(&argc, &argv)) stop_starting("building the application failed: cannot open the display");
    marks.mark("toolkit-ready");
    g_set_prgname(std::string(app_config::kIdentifier).c_str());
    g_set_application_name(std::string(app_config::kProductName).c_str());

    // 2. Facilities: single instance first. A later start hands over and ends here, before it
    // touches the service.
    const std::string runtime_folder = g_get_user_runtime_dir();
    g_mkdir_with_parents(runtime_folder.c_str(), 0700);
    std::vector<std::string> args(argv, argv + argc);
    char cwd[4096];
    const std::string working_folder = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
    auto instance = SingleInstance::acquire(runtime_folder + "/" + std::string(app_config::kIdentifier) + ".sock",
                                            args, working_folder);
    if (!instance) stop_starting("the single-instance facility failed: " + instance.error());
    if (!instance.value()) return 0;
    // The file-dialog facility has nothing to set up on GTK, and the link opener is the window's.

    // Setup step: the service is started before the window exists, whatever comes of it.
    posix::PosixPlatform posix_platform;
    ShellPlatform platform{posix_platform.processes, posix_platform.files, posix_platform.sockets,
                           posix_platform.env,       posix_platform.clock, posix_platform.log,
                           PathStyle::Posix};
    TolvedSettings settings;
    settings.port = app_config::kServicePort;
    if (auto folder = posix_platform.env.executable_folder()) settings.install_folder = folder.value();
    settings.build = this_build_kind();
    settings.project_folder = development_project_folder();
    TolvedProcess tolved(platform, settings);
    // SIGINT, SIGTERM and SIGHUP are watched before the service starts: one that arrives while Start runs
    // waits for the event loop and then ends the program through the usual exit path, which stops
    // the service, instead of killing the shell and leaving the service behind.
    AppLoop loop;
    loop.watch_termination_signals();
    tolved.start();
    marks.mark("service-launched", tolved.is_local() ? "started" : "not started");

    const std::string app_origin = k_app_origin;
    std::vector<std::string> trusted{app_origin};
    std::vector<std::string> shown{app_origin};
    std::string start_page = app_origin + std::string(app_config::kMainWindowStartPage);
    if (settings.build == BuildKind::Development && env_or_empty("QUILLMOOR_DEV_SERVER") == "1") {
        const std::string dev = "http://localhost:" + std::to_string(app_config::kDevServerPort);
        trusted.push_back(dev);
        shown.push_back(dev);
        start_page = dev + std::string(app_config::kMainWindowStartPage);
    }
    if (const auto page = env_or_empty("QUILLMOOR_START_PAGE"); !page.empty()) {
        if (page.front() == '/') {
            start_page = app_origin + page;
        } else if (const auto origin = origin_of(page); origin.rfind("http", 0) == 0) {
            // Shown so a test can prove the bridge refuses it; never trusted.
            shown.push_back(origin);
            start_page = page;
        }
    }

    const std::string data_home = g_get_user_data_dir();
    const std::string cache_home = g_get_user_cache_dir();
    const std::string id(app_config::kIdentifier);
    MainWindowOptions options;
    options.title = std::string(app_config::kMainWindowTitle);
    options.width = app_config::kMainWindowWidth;
    options.height = app_config::kMainWindowHeight;
    options.min_width = app_config::kMainWindowMinWidth;
    options.min_height = app_config::kMainWindowMinHeight;
    options.background = colour_of(app_config::kMainWindowBackground);
    options.content_security_policy = std::string(app_config::kContentSecurityPolicy);
    options.web_data_folder = data_home + "/" + id + "/webview";
    options.web_cache_folder = cache_home + "/" + id + "/webview";
    options.shown_origins = shown;
    options.console_to_stdout = env_or_empty("QUILLMOOR_WEB_CONSOLE") == "1";
    options.developer_extras = settings.build == BuildKind::Development;
    if (marks.recording()) options.on_page_loaded = [&marks] { marks.mark("page-loaded"); };
    auto created = MainWindow::create(options, context->interface_assets, context->icon_pngs,
                                      [&loop] { loop.request_exit(0); });
    if (!created) {
        // Returning (not exiting) lets the record's clean-up stop the service it just started.
        std::fprintf(stderr, "[shell] building the application failed: %s\n", created.error().c_str());
        return 1;
    }
    std::unique_ptr<MainWindow> window = std::move(created).value();
    marks.mark("window-created");

    CommandTable table = make_command_table(CommandContext{platform, tolved, loop, *window,
                                                           &make_attention_badge, settings.project_folder});
    AppIdentity identity{std::string(app_config::kProductName), std::string(app_config::kVersion),
                         settings.build == BuildKind::Development ? "development" : "release", toolkit_versions()};
    for (auto& command : facility_commands(*window, std::move(identity))) {
        table.push_back(std::move(command));
    }
    if (marks.recording()) table.push_back(bench_mark_command(marks));
    const Bridge bridge(std::move(table), trusted, random_key());
    window->attach_bridge(bridge);
    window->load(start_page);
    window->show();
    marks.mark("window-shown");
    window->set_caption_colours(colour_of(app_config::kCaptionColour), colour_of(app_config::kCaptionTextColour));

    // A later start: show, un-minimise and focus the window.
    auto& listener = *instance.value();
    struct Handover {
        SingleInstance::Listener* listener;
        MainWindow* window;
    } handover{&listener, window.get()};
    const guint handover_source = g_unix_fd_add(
        listener_fd(listener), G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
            auto* h = static_cast<Handover*>(data);
            if (h->listener->accept_pending() > 0) h->window->present();
            return G_SOURCE_CONTINUE;
        },
        &handover);

    // Ending: exit requested → Stop, the window goes, exit → Stop; dropping the record stops once more.
    // Later starts stop being handed over first, and wait for the exit lock until the service is
    // stopped, so they start afresh instead of reaching an instance on its way out.
    std::unique_ptr<SingleInstance::ExitLock> exit_lock;
    loop.on_exit_requested([&tolved, &listener, &exit_lock, handover_source] {
        g_source_remove(handover_source);
        exit_lock = listener.retire();
        tolved.stop();
    });
    loop.on_close_windows([&window] { window.reset(); });
    loop.on_exit([&tolved] { tolved.stop(); });
    return loop.run();
}

}  // namespace
}  // namespace quillmoor

int main(int argc, char** argv) { return quillmoor::run(argc, argv); }
