// The well-formedness check on documents whose verdict is known: a check that
// lets a fault through would make the page target's silence worthless.
#include <cstdio>
#include <string>

#include "xml_check.h"

namespace {

struct Case {
    const char* name;
    // A std::string rather than a char pointer, because the zero byte case needs its length given:
    // three bytes of start tag, the zero and four bytes of end tag make 8, where a plain pointer
    // would end the text at the zero.
    std::string document;
    bool wellFormed;
};

// The rows do not depend on one another, and main takes their number from the array, so a new case
// needs only its own row. The accepted documents catch a check that refuses too much, the refused
// ones a check that accepts too much.
const Case kCases[] = {
    {"a page as the writer makes it",
     "<upnp:BrowseResponse xmlns:dc=\"x\"><Result><DIDL-Lite>\n<container id=\"menu0001\" parentID=\"0\" "
     "childCount=\"2\"><dc:title>Rock &amp; Roll</dc:title></container>\n</DIDL-Lite></Result>"
     "<NumberReturned>1</NumberReturned></upnp:BrowseResponse>",
     true},
    {"single quotes, blanks around =, empty element", "<a x = 'v' y=\"w\"><b/><c />text</a >", true},
    {"character references", "<a>&#65;&#x42;&#xe9;&#233;&lt;&gt;&quot;&apos;</a>", true},
    {"bytes 0x80 and up", "<a>\x80\x81\xe9\xff</a>", true},
    {"name with a Windows-1252 letter", "<\xe9l>x</\xe9l>", true},
    {"comment, CDATA and processing instruction",
     "<!-- c --><a><![CDATA[<&]]><?pi data?><!-- - --></a>\n", true},
    {"tab, CR and LF in text", "<a>\t\r\n</a>", true},
    {"bare ampersand", "<a>Rock & Roll</a>", false},
    {"ampersand without semicolon", "<a>Rock &amp Roll</a>", false},
    {"undeclared entity", "<a>&nbsp;</a>", false},
    {"less-than in text", "<a>1 < 2</a>", false},
    {"less-than in an attribute", "<a x=\"<\"/>", false},
    {"bare ampersand in an attribute", "<a x=\"&\"/>", false},
    {"unquoted attribute", "<a x=1/>", false},
    {"quote inside a value", "<a x=\"1\"2\"/>", false},
    {"repeated attribute", "<a x=\"1\" x=\"2\"/>", false},
    {"attributes without a blank", "<a x=\"1\"y=\"2\"/>", false},
    {"mismatched end tag", "<a><b></a></b>", false},
    {"unclosed element", "<a><b></b>", false},
    {"two root elements", "<a/><b/>", false},
    {"text after the root", "<a/>x", false},
    {"empty document", "", false},
    {"control byte", std::string("<a>\x01</a>"), false},
    {"zero byte", std::string("<a>\0</a>", 8), false},
    {"reference to a control character", "<a>&#1;</a>", false},
    {"reference beyond Unicode", "<a>&#x110000;</a>", false},
    {"double hyphen in a comment", "<a><!-- a -- b --></a>", false},
    {"CDATA end in text", "<a>]]></a>", false},
    {"XML declaration not at the start", "<a><?xml version=\"1.0\"?></a>", false},
    {"DOCTYPE", "<!DOCTYPE a><a/>", false},
    {"name starting with a digit", "<1a/>", false},
};

}  // namespace

// The loop runs on past a failure, so one run shows each case whose verdict differs, and the exit
// status tells whether there was one.
int main() {
    int failures = 0;
    for (const Case& test : kCases) {
        const XmlCheck check = checkWellFormed(test.document);
        // Only the verdict decides; reason and offset are printed to help find the cause and are
        // not compared.
        if (check.wellFormed != test.wellFormed) {
            std::printf("FAIL: %s: taken as %s (%s at %zu)\n", test.name,
                        check.wellFormed ? "well-formed" : "not well-formed", check.reason.c_str(), check.offset);
            ++failures;
        }
    }
    // The array count is cast to int before the subtraction to suit %d; two failures among the 31
    // cases print 29 of 31.
    std::printf("%d of %zu cases as expected\n", static_cast<int>(sizeof kCases / sizeof kCases[0]) - failures,
                sizeof kCases / sizeof kCases[0]);
    return failures == 0 ? 0 : 1;
}
