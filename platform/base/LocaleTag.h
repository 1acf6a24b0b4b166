// Language tags: language, script and region, as the player uses them for
// the capabilities string and for finding localised resources.
#pragma once

#include <string>
#include <vector>

struct LocaleTag {
    std::string language;
    std::string script;
    std::string region;

    // Parses "language[-Script][-REGION]" with any one separator between the
    // parts, normalises case and fills in the default script of languages
    // written in more than one. False (and all parts cleared) when the text
    // is not such a tag.
    bool parse(const char* text);

    // The language, its script where the language is written in more than
    // one (or it is Chinese without a region), then the region.
    std::string format(const char* separator) const;
    // The language and, where it matters (Chinese included), the script.
    std::string formatLanguageScript(const char* separator) const;
};

// The user's preferred languages as tags joined by ";" ("en" when none is
// known). Taken from the device setting when one is set, else from the
// environment (LANGUAGE, then LC_ALL, LC_MESSAGES and LANG); computed once.
std::string getPreferredLanguages();

// The device's language setting, most preferred first; an empty list falls
// back to the environment. Clears the computed list.
void setPreferredLanguagesSetting(const std::vector<std::string>& languages);
