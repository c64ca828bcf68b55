/*
 * Holds a command as a list of template texts and inserted values, so that a value is neither
 * searched for tokens nor cut into arguments. Segments enter the list through AddSegment, which
 * joins neighbouring template texts. Replace and ExpandEnvironment rebuild the list through
 * RewriteTemplateText, turning each token found into a value segment. Arguments and Text read the
 * finished list without changing it, so replacements have to be done before them.
 */
#include "media/tools/TZqToolCommandLine.h"

#include "foundation/ZqPathTokens.h"

TZqToolCommandLine::TZqToolCommandLine(std::string templateText)
{
    AddSegment(std::move(templateText), false);
}

TZqToolCommandLine TZqToolCommandLine::FromValue(std::string value)
{
    TZqToolCommandLine line;
    line.AddSegment(std::move(value), true);
    return line;
}

void TZqToolCommandLine::AddSegment(std::string text, bool value)
{
    // Template text joins its neighbour so that a token is always found whole;
    // a value, even an empty one, keeps template texts apart.
    if (!value && text.empty())
        return;
    if (!value && !segments.empty() && !segments.back().value) {
        segments.back().text += text;
        return;
    }
    segments.push_back({std::move(text), value});
}

void TZqToolCommandLine::Append(const TZqToolCommandLine& other)
{
    for (const Segment& s : other.segments)
        AddSegment(s.text, s.value);
}

void TZqToolCommandLine::AppendText(const std::string& templateText)
{
    AddSegment(templateText, false);
}

int TZqToolCommandLine::Replace(const std::string& token, const std::string& value)
{
    return Replace(token, FromValue(value));
}

// The old list is swapped out first, so that the AddSegment calls made by rewrite build the new
// list in order while the old one is walked. A template text for which rewrite adds nothing
// disappears.
void TZqToolCommandLine::RewriteTemplateText(const std::function<void(const std::string&)>& rewrite)
{
    std::vector<Segment> old;
    old.swap(segments);
    for (Segment& s : old) {
        if (s.value)
            AddSegment(std::move(s.text), true);
        else
            rewrite(s.text);
    }
}

// With "-i {f} -y", token "{f}" and value "a b", the list becomes template "-i ", value "a b",
// template " -y"; the result is 1 and Arguments gives "-i", "a b", "-y".
int TZqToolCommandLine::Replace(const std::string& token, const TZqToolCommandLine& value)
{
    // An empty token would be found at every position without moving from forward, so the loop
    // would not end.
    if (token.empty())
        return 0;
    int count = 0;
    RewriteTemplateText([&](const std::string& t) {
        std::size_t from = 0;
        for (std::size_t at = t.find(token); at != std::string::npos; at = t.find(token, from)) {
            AddSegment(t.substr(from, at - from), false);
            // A line without segments still leaves an empty value as a divider; otherwise taking
            // "{x}" out of "%HO{x}ME%" would join the rest into a new token, "%HOME%".
            if (value.segments.empty())
                AddSegment(std::string(), true);
            else
                Append(value);
            from = at + token.size();
            ++count;
        }
        AddSegment(t.substr(from), false);
    });
    return count;
}

// A key that occurs inside the value of an earlier key stays as it is, because inserted values are
// not searched.
void TZqToolCommandLine::ReplaceVariables(const Tstrstrmap& variables)
{
    for (const auto& [key, value] : variables)
        Replace(key, value);
}

void TZqToolCommandLine::ExpandEnvironment()
{
    RewriteTemplateText([this](const std::string& t) {
        std::size_t from = 0;
        std::size_t open = t.find('%');
        while (open != std::string::npos) {
            const std::size_t close = t.find('%', open + 1);
            if (close == std::string::npos)
                break;
            const std::string token = t.substr(open, close - open + 1);
            const std::string expanded = ZQ_ExpandEnvVars(token);
            // A result equal to the token means nothing was expanded. In "50% of %HOME%" the first
            // pair is "% of %"; if that comes back unchanged, the search goes on from its second
            // '%' and finds "%HOME%".
            if (expanded != token) {
                AddSegment(t.substr(from, open - from), false);
                AddSegment(expanded, true);
                from = close + 1;
                open = t.find('%', from);
            } else {
                // Not a token: its closing '%' may open the next one.
                open = close;
            }
        }
        AddSegment(t.substr(from), false);
    });
}

bool TZqToolCommandLine::ContainsToken(const std::string& token) const
{
    for (const Segment& s : segments)
        if (!s.value && s.text.find(token) != std::string::npos)
            return true;
    return false;
}

// The state runs on across segments, so an argument may be built from several. Template '-o "',
// value "my file" and template '.mp4" ""' give "-o", "my file.mp4" and an empty argument.
std::vector<std::string> TZqToolCommandLine::Arguments() const
{
    std::vector<std::string> arguments;
    std::string current;
    bool started = false; // a quote or a character belongs to the current argument
    bool quoted = false;
    for (const Segment& s : segments) {
        if (s.value) {
            current += s.text;
            // An empty value does not begin an argument by itself, but inside template quotes the
            // quote has already begun one, which is then kept as empty.
            started = started || !s.text.empty();
            continue;
        }
        const std::string& t = s.text;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            // Tested before the plain quote, so an escaped one does not switch quoting. A
            // backslash before any other character is kept, as in "C:\dir".
            if (c == '\\' && i + 1 < t.size() && t[i + 1] == '"') {
                current += '"';
                started = true;
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
                started = true;
            } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                if (started)
                    arguments.push_back(current);
                current.clear();
                started = false;
            } else {
                current += c;
                started = true;
            }
        }
    }
    // The last argument has no blank behind it to end it; one with an unclosed quote is also added
    // here.
    if (started)
        arguments.push_back(current);
    return arguments;
}

// Values are joined without added quotes, so cutting this text again may give other arguments than
// Arguments does.
std::string TZqToolCommandLine::Text() const
{
    std::string text;
    for (const Segment& s : segments)
        text += s.text;
    return text;
}
