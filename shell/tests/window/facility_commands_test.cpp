/*
 * Runs the window commands through `dispatch` against a fake window, so that both the JSON answer
 * and what reached the window can be checked. `facility_commands` builds the table over the fake,
 * and the tests change the fake between calls to choose the next outcome. For refused input the
 * checks look at the fake's records as well as the result, since a bad value must be stopped
 * before the window is asked to do anything.
 */
#include "window/bridge.hpp"
#include "window/facility_commands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillmoor {
namespace {

// Records what it is asked to do. Setting `fail_with` makes `open_url` and `choose_paths` fail
// with that text from then on; the theme and background calls ignore it and succeed.
struct FakeFacilities final : WindowFacilities {
    std::vector<std::string> opened;
    std::vector<WindowTheme> themes;
    std::vector<Colour> backgrounds;
    std::optional<std::string> fail_with;

    Status open_url(const std::string& url) override {
        // A failing call is not recorded, so `opened` holds just the addresses that were opened
        // with success.
        if (fail_with) return Error{*fail_with};
        opened.push_back(url);
        return done();
    }
    Status set_theme(WindowTheme theme) override {
        themes.push_back(theme);
        return done();
    }
    Status set_background_colour(Colour colour) override {
        backgrounds.push_back(colour);
        return done();
    }
    Result<std::vector<std::string>> choose_paths(const OpenDialogRequest& request) override {
        // Recorded before the failure check, unlike in `open_url`, so `dialogs` counts each
        // request that got this far, failed ones included.
        dialogs.push_back(request);
        if (fail_with) return Error{*fail_with};
        return chosen;
    }
    std::vector<OpenDialogRequest> dialogs;
    // What the next dialog answers. Left empty, it stands for a dialog the user cancelled.
    std::vector<std::string> chosen;
};

TEST(HexColour, ParsesSixAndEightDigitForms) {
    // Six digits give an opaque colour with alpha 255; with eight, the last pair is the alpha, so
    // "80" gives 0x80. Digits may be in either case.
    EXPECT_EQ(parse_hex_colour("#17131a"), (Colour{0x17, 0x13, 0x1a, 255}));
    EXPECT_EQ(parse_hex_colour("#FAF9F780"), (Colour{0xfa, 0xf9, 0xf7, 0x80}));
    // Among these, "#17131g" has the right length but a digit that is not hexadecimal, "#17131"
    // and "#17131a0" have five and seven digits, and "#fff" shows that the short form is not
    // taken.
    for (const char* bad : {"", "17131a", "#17131", "#17131g", "#fff", "#17131a0", "red"}) {
        EXPECT_FALSE(parse_hex_colour(bad).has_value()) << bad;
    }
}

TEST(FacilityCommands, ThemeBackgroundAndAppInfo) {
    FakeFacilities fake;
    const auto table = facility_commands(fake, {"Quillmoor", "0.4.32", "", ""});

    EXPECT_TRUE(dispatch(table, k_set_theme_command, {{"theme", "dark"}}).is_ok());
    EXPECT_TRUE(dispatch(table, k_set_theme_command, {{"theme", "light"}}).is_ok());
    EXPECT_TRUE(dispatch(table, k_set_theme_command, {{"theme", "system"}}).is_ok());
    // Compared in order of the calls, so each word must map to its own theme.
    EXPECT_EQ(fake.themes, (std::vector<WindowTheme>{WindowTheme::Dark, WindowTheme::Light, WindowTheme::System}));
    EXPECT_FALSE(dispatch(table, k_set_theme_command, {{"theme", "sepia"}}).is_ok());

    EXPECT_TRUE(dispatch(table, k_set_background_command, {{"color", "#faf9f7"}}).is_ok());
    const auto bad = dispatch(table, k_set_background_command, {{"color", "beige"}});
    ASSERT_FALSE(bad.is_ok());
    EXPECT_EQ(bad.error(), "The window background must be a colour like #17131a.");
    // Two calls but one entry: "beige" was refused before it reached the window.
    EXPECT_EQ(fake.backgrounds, (std::vector<Colour>{{0xfa, 0xf9, 0xf7, 255}}));

    const auto info = dispatch(table, k_app_info_command, nlohmann::json::object());
    ASSERT_TRUE(info.is_ok());
    EXPECT_EQ(info.value(), (nlohmann::json{{"name", "Quillmoor"}, {"version", "0.4.32"}}));

    // With build and toolkit given, the answer carries them too; the one above has just the name
    // and version.
    const auto full = facility_commands(fake, {"Quillmoor", "0.4.32", "release", "GTK 3.24 · WebKitGTK 2.48"});
    EXPECT_EQ(dispatch(full, k_app_info_command, nlohmann::json::object()).value(),
              (nlohmann::json{{"name", "Quillmoor"}, {"version", "0.4.32"}, {"build", "release"},
                              {"toolkit", "GTK 3.24 · WebKitGTK 2.48"}}));
}

TEST(FacilityCommands, OpensOnlyWebMailAndPhoneAddresses) {
    FakeFacilities fake;
    const auto table = facility_commands(fake, {"Quillmoor", "0.4.32", "", ""});
    for (const char* url : {"https://example.org/", "http://x.test", "mailto:a@b.c", "tel:+1"}) {
        EXPECT_TRUE(dispatch(table, k_open_url_command, {{"url", url}}).is_ok()) << url;
    }
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "quillmoor://app/home/", "/home/"}) {
        EXPECT_FALSE(dispatch(table, k_open_url_command, {{"url", url}}).is_ok()) << url;
    }
    // The four accepted addresses and no more: the refused ones never reached `open_url`.
    EXPECT_EQ(fake.opened.size(), 4u);

    // The address is one that was accepted above, so this failure comes from the window itself,
    // and its text must pass through unchanged.
    fake.fail_with = "no handler";
    const auto failed = dispatch(table, k_open_url_command, {{"url", "https://example.org/"}});
    ASSERT_FALSE(failed.is_ok());
    EXPECT_EQ(failed.error(), "no handler");
}

TEST(FacilityCommands, TheOpenDialogAnswersAPathAListOrNothing) {
    FakeFacilities fake;
    const auto table = facility_commands(fake, {"Quillmoor", "0.4.32", "", ""});
    const auto ask = [&](bool multiple) {
        return dispatch(table, k_open_dialog_command, {{"title", "Choose a backup folder for Ada"}, {"directory", true}, {"multiple", multiple}});
    };

    // A cancelled dialog is a success with the value null, not an error.
    EXPECT_EQ(ask(false).value(), nullptr) << "cancelled";
    fake.chosen = {"/home/ana/Backups", "/home/ana/Old"};
    // Two paths are chosen, but a request for a single one answers the first as a plain string.
    // The next request, with `multiple` set, gets both as a list.
    EXPECT_EQ(ask(false).value(), "/home/ana/Backups");
    EXPECT_EQ(ask(true).value(), nlohmann::ordered_json({"/home/ana/Backups", "/home/ana/Old"}));
    ASSERT_EQ(fake.dialogs.size(), 3u);
    EXPECT_EQ(fake.dialogs[0].title, "Choose a backup folder for Ada");
    EXPECT_TRUE(fake.dialogs[0].directory);

    // `chosen` still holds two paths, so this also shows that a failure is not hidden by an
    // earlier choice.
    fake.fail_with = "No display";
    EXPECT_EQ(ask(false).error(), "No display");
}

TEST(FacilityCommands, TheOpenDialogRefusesMalformedRequestsBeforeShowingAnything) {
    FakeFacilities fake;
    const auto table = facility_commands(fake, {"Quillmoor", "0.4.32", "", ""});
    // Everything but the title is well formed. The second title has 201 characters, one more than
    // the limit of 200.
    const nlohmann::json bad[] = {
        {{"title", "Two\nlines"}, {"directory", true}, {"multiple", false}},
        {{"title", std::string(201, 'x')}, {"directory", true}, {"multiple", false}},
    };
    for (const auto& args : bad) {
        EXPECT_EQ(dispatch(table, k_open_dialog_command, args).error(),
                  "The dialog title must be one line of at most 200 characters.");
    }
    EXPECT_TRUE(fake.dialogs.empty());
}

}  // namespace
}  // namespace quillmoor
