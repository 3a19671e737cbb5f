/*
 * Builds the JavaScript that gives the page its bridge object. The object's methods go through one
 * inner `call`, which packs key, command and arguments into a JSON text, posts it to the native
 * handler and unpacks the answer envelope into a resolved or rejected promise. The script returns
 * early in a frame, on an unlisted origin or where the handler is absent, and then defines
 * nothing.
 */
#include "window/bridge_script.hpp"

#include "bench_marks.hpp"
#include "opener.hpp"
#include "window/facility_commands.hpp"

#include <nlohmann/json.hpp>

namespace quillmoor {

// `openDialog` adds no defaults: the command table requires title, directory and multiple, so a
// call that omits one is rejected. `setTheme` turns null or undefined into 'system'. The property
// can be neither rewritten nor redefined, so running the script twice in one window throws at the
// second definition.
std::string bridge_script(std::string_view handler, std::string_view page_key, const std::vector<std::string>& origins,
                          bool bench_marks) {
    // JSON text doubles as a JavaScript literal, so quotes and backslashes in the inserted values
    // are escaped and cannot end the string early.
    const auto js = [](std::string_view text) { return nlohmann::json(std::string(text)).dump(); };
    // The key lives only in this closure: a frame can post to the handler but cannot learn it.
    // Answers come back as {ok, value} or {ok: false, error}; a failure rejects with the text alone.
    return "(() => {\n"
           "  if (window.top !== window || !" + nlohmann::json(origins).dump() + ".includes(window.location.origin)) return;\n"
           "  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[" + js(handler) + "];\n"
           "  if (!channel) return;\n"
           "  const post = channel.postMessage.bind(channel);\n"
           "  const key = " + js(page_key) + ";\n"
           "  const call = (command, args) => {\n"
           "    let message;\n"
           "    try {\n"
           "      message = JSON.stringify({ key, command: String(command), args: args === undefined ? {} : args });\n"
           "    } catch (error) {\n"
           "      return Promise.reject(`The arguments of ${command} cannot be sent: ${error}`);\n"
           "    }\n"
           "    return post(message).then((text) => {\n"
           "      const answer = JSON.parse(text);\n"
           "      if (answer.ok) return answer.value;\n"
           "      throw answer.error;\n"
           "    }, (error) => { throw String(error && error.message ? error.message : error); });\n"
           "  };\n"
           "  const bridge = Object.freeze({\n"
           "    invoke: (command, args) => call(command, args),\n"
           "    openUrl: (url) => call(" + js(k_open_url_command) + ", { url }),\n"
           "    setTheme: (theme) => call(" + js(k_set_theme_command) + ", { theme: theme == null ? 'system' : theme }),\n"
           "    setBackgroundColor: (color) => call(" + js(k_set_background_command) + ", { color }),\n"
           "    appInfo: () => call(" + js(k_app_info_command) + ", {}),\n"
           "    openPath: (path) => call(" + js(k_open_path_command) + ", { path }),\n"
           "    revealPath: (path) => call(" + js(k_reveal_path_command) + ", { path }),\n"
           "    openDialog: (options) => call(" + js(k_open_dialog_command) + ", options === undefined ? {} : options),\n" +
           (bench_marks ? "    benchMark: (name, data) => call(" + js(k_bench_mark_command) +
                              ", { name: String(name), data: data === undefined ? null : data }),\n"
                        : std::string()) +
           "  });\n"
           "  Object.defineProperty(window, '__QUILLMOOR__', { value: bridge, enumerable: false, configurable: false, writable: false });\n"
           "})();\n";
}

}  // namespace quillmoor
