#pragma once

#include "foundation/TFieldFile.h"

#include <functional>
#include <string>
#include <vector>

// A tool's argument template kept as segments: the template's own text, where
// tokens are looked for, and the values put in for tokens, which are never
// searched again. The arguments are cut from the template's own text alone, so
// a value (a file name with blanks, quotes, ";" or "%HOME%") always stays
// inside the one argument where its token stood.
class TZqToolCommandLine {
public:
    struct Segment {
        std::string text;
        bool value = false;
    };

    TZqToolCommandLine() = default;
    explicit TZqToolCommandLine(std::string templateText);
    static TZqToolCommandLine FromValue(std::string value);

    // Every occurrence of token in the template text becomes the value (or the
    // other line's segments); returns how many were replaced.
    int Replace(const std::string& token, const std::string& value);
    int Replace(const std::string& token, const TZqToolCommandLine& value);
    // Each key of the table by its value, keys in map order.
    void ReplaceVariables(const Tstrstrmap& variables);
    // Environment and special-folder tokens ("%HOME%", "%MyDocuments%") of the
    // template text; their values are values like any other.
    void ExpandEnvironment();

    void Append(const TZqToolCommandLine& other);
    void AppendText(const std::string& templateText);

    bool ContainsToken(const std::string& token) const;
    bool IsEmpty() const { return segments.empty(); }
    const std::vector<Segment>& Segments() const { return segments; }

    // The template text cut at blanks and tabs outside double quotes; the
    // quotes group and are dropped, "\"" is a quote character. A value never
    // cuts an argument; an argument that holds nothing but empty values is
    // left out, "" gives an empty argument.
    std::vector<std::string> Arguments() const;
    // All segments joined as the command would read (messages and logs).
    std::string Text() const;

private:
    void AddSegment(std::string text, bool value);
    // Replaces each template text by what rewrite adds with AddSegment;
    // values stay as they are.
    void RewriteTemplateText(const std::function<void(const std::string&)>& rewrite);

    std::vector<Segment> segments;
};
