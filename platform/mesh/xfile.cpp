/*
 * Reads .x data, text or binary and optionally MSZIP-compressed, into a Document of flat nodes.
 * parse checks the 16-byte header, inflates the body if needed, and sets up a Tokenizer that gives
 * both encodings the same kinds of token. The Parser pulls tokens one at a time and descends
 * recursively, storing an object when its closing brace arrives, so children and referenced
 * objects come before the nodes that use them. Tokens only view the input, and the nodes copy what
 * they keep. Failures return false up the chain with a message that gives a line or byte position.
 */
#include "platform/mesh/xfile.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace xfile {
namespace {

// Four fields of 4 bytes: signature, version, format and float size. The header is plain even in
// compressed files.
constexpr size_t HEADER_SIZE = 16;

// Binary token ids.
enum : uint16_t {
    // Ids that carry data or structure the parser needs. Other known ids are accepted as ranges at
    // the end of next_binary.
    TOKEN_NAME = 1,
    TOKEN_STRING = 2,
    TOKEN_INTEGER = 3,
    TOKEN_GUID = 5,
    TOKEN_INTEGER_LIST = 6,
    TOKEN_FLOAT_LIST = 7,
    TOKEN_OBRACE = 10,
    TOKEN_CBRACE = 11,
    TOKEN_COMMA = 19,
    TOKEN_SEMICOLON = 20,
    TOKEN_TEMPLATE = 31,
};

// BadNumber: a word that starts like a number but is not one (fine as a name, not as a value).
enum class Tok { End, LBrace, RBrace, Word, Number, BadNumber, String, Guid, Separator, Template, Other };

// The text points into the input buffer and is valid only as long as that buffer. Numbers from
// binary data leave it empty; value has meaning only for the Number kind.
struct Token {
    Tok kind = Tok::End;
    std::string_view text;  // word, string contents, number as written, or what Other was
    Value value{};
    uint32_t where = 0;
};

// Assembled byte by byte, so the result does not depend on the host's byte order or on alignment.
// The caller must have checked that the bytes are there.
uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Control characters count as space too, including a zero byte.
bool is_space(uint8_t c) { return c <= ' '; }
bool is_delimiter(uint8_t c) {
    return is_space(c) || c == '{' || c == '}' || c == '[' || c == ']' || c == '(' || c == ')' ||
           c == ';' || c == ',' || c == '<' || c == '>' || c == '"';
}

// Splits either encoding into tokens; the binary lists come out one number per token.
class Tokenizer {
public:
    // Data must outlive the tokenizer and the tokens it returns. The base is added to byte
    // positions in messages, which lets them count from the start of the file.
    Tokenizer(const uint8_t* data, size_t size, bool binary, bool double_floats, uint32_t base)
        : p_(data), begin_(data), end_(data + size), binary_(binary), double_floats_(double_floats),
          base_(base) {}

    // Fills t; false with error set when the input is malformed.
    bool next(Token& t, std::string& error) {
        return binary_ ? next_binary(t, error) : next_text(t, error);
    }

private:
    bool next_text(Token& t, std::string& error) {
        // Loops because a comment may be followed by more space and further comments.
        for (;;) {
            while (p_ < end_ && is_space(*p_)) {
                if (*p_ == '\n') ++line_;
                ++p_;
            }
            // The position stays at the end, so asking again gives End again.
            if (p_ >= end_) {
                t = Token{};
                t.where = line_;
                return true;
            }
            if (*p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/')) {
                while (p_ < end_ && *p_ != '\n') ++p_;
                // The newline that ends a comment is left for the space loop, which counts it.
                continue;
            }
            break;
        }
        t = Token{};
        t.where = line_;
        const uint8_t c = *p_;
        const char* s = reinterpret_cast<const char*>(p_);
        switch (c) {
            case '{': ++p_; t.kind = Tok::LBrace; t.text = "{"; return true;
            case '}': ++p_; t.kind = Tok::RBrace; t.text = "}"; return true;
            case ';': case ',': ++p_; t.kind = Tok::Separator; t.text = std::string_view(s, 1); return true;
            // These are ordinary inside templates, which are skipped whole; the parser refuses
            // them anywhere else.
            case '[': case ']': case '(': case ')': case '>':
                ++p_; t.kind = Tok::Other; t.text = std::string_view(s, 1); return true;
            default: break;
        }
        if (c == '"') {
            // A string ends at the next quote whatever comes before it: a backslash is kept as a
            // plain character and escapes nothing.
            const uint8_t* q = p_ + 1;
            while (q < end_ && *q != '"') ++q;
            if (q >= end_) {
                error = "line " + std::to_string(line_) + ": string is not closed";
                return false;
            }
            t.kind = Tok::String;
            t.text = std::string_view(s + 1, size_t(q - p_ - 1));
            // A string may span lines. The token already has the line where it starts, and the
            // count catches up here for what follows.
            for (const uint8_t* r = p_; r < q; ++r) line_ += (*r == '\n');
            p_ = q + 1;
            return true;
        }
        if (c == '<') {
            // The bound keeps a stray '<' from scanning the rest of the file. The usual 36
            // characters of a written GUID fit within it.
            const uint8_t* q = p_ + 1;
            while (q < end_ && *q != '>' && q - p_ <= 40) ++q;
            if (q >= end_ || *q != '>') {
                error = "line " + std::to_string(line_) + ": malformed GUID (no closing '>')";
                return false;
            }
            t.kind = Tok::Guid;
            t.text = std::string_view(s + 1, size_t(q - p_ - 1));
            p_ = q + 1;
            return true;
        }
        // At least one byte is taken, because space, comments and each delimiter were handled
        // above; the tokenizer therefore always moves forward. A comment directly after a word
        // ends it, while a single slash stays part of it.
        const uint8_t* q = p_;
        while (q < end_ && !is_delimiter(*q) && !(*q == '/' && q + 1 < end_ && q[1] == '/')) ++q;
        t.text = std::string_view(s, size_t(q - p_));
        p_ = q;
        // A digit decides, or a sign or point followed by a digit or point: "-.5" and ".5" are
        // numeric, "-x" is a word. A name such as "3DSMesh" counts as numeric here and ends up as
        // BadNumber.
        const bool numeric = (c >= '0' && c <= '9') ||
                             ((c == '-' || c == '+' || c == '.') && t.text.size() > 1 &&
                              ((t.text[1] >= '0' && t.text[1] <= '9') || t.text[1] == '.'));
        if (!numeric) {
            t.kind = Tok::Word;
            return true;
        }
        parse_number(t);
        return true;
    }

    // Tries a 32-bit unsigned integer first, then a double. "12" becomes Integer 12; "12.5" stops
    // at the point and becomes a Float; "4294967296" overflows the integer and also becomes a
    // Float; "1.2.3" is a BadNumber.
    void parse_number(Token& t) {
        std::string_view w = t.text;
        // std::from_chars does not accept a leading plus sign.
        if (w[0] == '+') w.remove_prefix(1);
        t.kind = Tok::Number;
        t.value.where = line_;
        uint32_t u = 0;
        auto ri = std::from_chars(w.data(), w.data() + w.size(), u);
        // The whole word must be used up. A negative number such as "-3" becomes a Float, so it
        // cannot pass where a count or index is expected.
        if (ri.ec == std::errc() && ri.ptr == w.data() + w.size() && w[0] != '-') {
            t.value.kind = ValueKind::Integer;
            t.value.u = u;
            return;
        }
        double d = 0;
        auto rf = std::from_chars(w.data(), w.data() + w.size(), d);
        // Checked after narrowing: 1e39 is a finite double but too large for a float, so it is
        // refused here and does not become infinity.
        if (rf.ec != std::errc() || rf.ptr != w.data() + w.size() || !std::isfinite(float(d))) {
            t.kind = Tok::BadNumber;
            return;
        }
        t.value.kind = ValueKind::Float;
        t.value.f = float(d);
    }

    // Counts from the start of the file, or of the decompressed data when base_ is 0. parse bounds
    // the body so that this fits in 32 bits.
    uint32_t offset() const { return base_ + uint32_t(p_ - begin_); }
    size_t left() const { return size_t(end_ - p_); }

    // Returns one token. While a list is open, its numbers come out one per call before another
    // token id is read.
    bool next_binary(Token& t, std::string& error) {
        t = Token{};
        // No bounds checks are needed per item, since the whole list was measured against the
        // remaining bytes when it was opened.
        if (list_left_ > 0) {
            t.kind = Tok::Number;
            t.value.where = t.where = offset();
            if (list_float_) {
                t.value.kind = ValueKind::Float;
                double d;
                if (double_floats_) {
                    // The low 32-bit word comes first. memcpy reinterprets the bits without
                    // breaking the aliasing rules.
                    uint64_t bits = uint64_t(read_u32(p_)) | (uint64_t(read_u32(p_ + 4)) << 32);
                    std::memcpy(&d, &bits, 8);
                    p_ += 8;
                } else {
                    uint32_t bits = read_u32(p_);
                    float f;
                    std::memcpy(&f, &bits, 4);
                    d = f;
                    p_ += 4;
                }
                // Also catches a finite 64-bit value that is beyond the float range.
                if (!std::isfinite(float(d))) {
                    error = "byte " + std::to_string(t.where) + ": float value is not finite";
                    return false;
                }
                t.value.f = float(d);
            } else {
                t.value.kind = ValueKind::Integer;
                t.value.u = read_u32(p_);
                p_ += 4;
            }
            --list_left_;
            return true;
        }
        t.where = offset();
        // The fresh token already has the kind End. A single leftover byte is not an end but a
        // cut-off token, as the next check finds.
        if (p_ >= end_) return true;
        if (left() < 2) return truncated(t.where, error);
        const uint16_t id = read_u16(p_);
        p_ += 2;
        switch (id) {
            case TOKEN_NAME:
            case TOKEN_STRING: {
                if (left() < 4) return truncated(t.where, error);
                const uint32_t n = read_u32(p_);
                p_ += 4;
                // Compares with what is left instead of adding n to the pointer, which could run
                // past the buffer.
                if (n > left()) return truncated(t.where, error);
                t.kind = id == TOKEN_NAME ? Tok::Word : Tok::String;
                t.text = std::string_view(reinterpret_cast<const char*>(p_), n);
                p_ += n;
                // A string ends with its own separator token.
                if (id == TOKEN_STRING && left() >= 2 &&
                    (read_u16(p_) == TOKEN_SEMICOLON || read_u16(p_) == TOKEN_COMMA))
                    p_ += 2;
                return true;
            }
            case TOKEN_INTEGER:
                if (left() < 4) return truncated(t.where, error);
                t.kind = Tok::Number;
                t.value.kind = ValueKind::Integer;
                t.value.u = read_u32(p_);
                t.value.where = t.where;
                p_ += 4;
                return true;
            case TOKEN_GUID:
                if (left() < 16) return truncated(t.where, error);
                t.kind = Tok::Guid;
                // Sixteen raw bytes here, unlike the written form in text files. The parser does
                // not interpret either form.
                t.text = std::string_view(reinterpret_cast<const char*>(p_), 16);
                p_ += 16;
                return true;
            case TOKEN_INTEGER_LIST:
            case TOKEN_FLOAT_LIST: {
                if (left() < 4) return truncated(t.where, error);
                const uint32_t n = read_u32(p_);
                p_ += 4;
                list_float_ = id == TOKEN_FLOAT_LIST;
                // The header's float size affects float lists only; integers are 4 bytes in either
                // case.
                const size_t item = list_float_ && double_floats_ ? 8 : 4;
                // With 40 bytes left, a list of doubles may have at most 40 / 8 = 5 values. The
                // division avoids an overflow in n * item.
                if (n > left() / item) {
                    error = "byte " + std::to_string(t.where) + ": list of " + std::to_string(n) +
                            " values runs past the end of the data";
                    return false;
                }
                // The list itself is not reported as a token: the call below returns its first
                // number, or for an empty list the token after it.
                list_left_ = n;
                return next_binary(t, error);
            }
            case TOKEN_OBRACE: t.kind = Tok::LBrace; t.text = "{"; return true;
            case TOKEN_CBRACE: t.kind = Tok::RBrace; t.text = "}"; return true;
            case TOKEN_COMMA: t.kind = Tok::Separator; t.text = ","; return true;
            case TOKEN_SEMICOLON: t.kind = Tok::Separator; t.text = ";"; return true;
            case TOKEN_TEMPLATE: t.kind = Tok::Template; t.text = "template"; return true;
            default:
                // These ids carry no data, so they can be passed on as they are. They are fine
                // inside a skipped template and refused elsewhere.
                if ((id >= 12 && id <= 18) || (id >= 40 && id <= 52)) {
                    t.kind = Tok::Other;
                    t.text = "punctuation or type keyword";
                    return true;
                }
                // Reading cannot go on past an unknown id, because nothing tells how many bytes
                // belong to it.
                error = "byte " + std::to_string(t.where) + ": unknown binary token " + std::to_string(id);
                return false;
        }
    }

    // Returns false so that callers can return its result directly.
    bool truncated(uint32_t where, std::string& error) {
        error = "byte " + std::to_string(where) + ": data ends inside a token";
        return false;
    }

    const uint8_t* p_;
    const uint8_t* begin_;
    const uint8_t* end_;
    bool binary_;
    bool double_floats_;
    uint32_t base_;  // offset of the body in the file, for messages
    // Used for text input; binary positions come from offset().
    uint32_t line_ = 1;
    // Numbers of the open binary list not yet returned. Zero means the next two bytes are a token
    // id.
    uint32_t list_left_ = 0;
    bool list_float_ = false;
};

// Follows the values of one Mesh object as they are parsed: its vertex count, then (past the
// positions) its face count and each face's index count, adding them to the file's totals so
// that a mesh larger than the limits allow is refused before its lists are read whole. A count
// that is not a whole number ends the watch (the mesh loader refuses it with its own message).
struct MeshWatch {
    enum class Next { VertexCount, Positions, FaceCount, FaceSize, FaceIndices, Done };
    // The stages follow the value order of a Mesh object. A node that is not to be watched starts
    // at Done.
    Next next = Next::VertexCount;
    uint64_t left = 0;        // positions' values, or the face's indices, still to come
    // Faces whose index count has not been read yet.
    uint32_t faces_left = 0;
    // Faces whose index count has been read, so the current face has number face - 1 in messages.
    uint32_t face = 0;
};

// Recursive descent over the tokens. A node is appended to the document when it closes, so its
// index is higher than those of its children, and names become known at that same moment.
class Parser {
public:
    Parser(Tokenizer& tokens, Document& doc, const ParseLimits& limits) : tokens_(tokens), doc_(doc), limits_(limits) {}

    // Handles the top level, where only objects, templates and stray separators may appear. A
    // clean end between objects is success, even when there were none.
    bool run(std::string& error) {
        Token t;
        for (;;) {
            if (!tokens_.next(t, error)) return false;
            switch (t.kind) {
                case Tok::End: return true;
                case Tok::Separator: continue;
                case Tok::Template:
                    if (!skip_template(t, error)) return false;
                    continue;
                case Tok::Word:
                    // In text the keyword arrives as an ordinary word. Binary files have a token
                    // of their own for it, so there a name spelled "template" is taken as an
                    // object type.
                    if (!doc_.binary && same_identifier(std::string(t.text), "template")) {
                        if (!skip_template(t, error)) return false;
                        continue;
                    }
                    {
                        uint32_t index;
                        if (!parse_object(t, 1, index, error)) return false;
                        // Only objects at this level are listed as top; nested ones are reached
                        // through their parents.
                        doc_.top.push_back(index);
                    }
                    continue;
                default:
                    error = at(t.where) + "unexpected '" + printable(std::string(t.text)) +
                            "' where a data object or template should start";
                    return false;
            }
        }
    }

private:
    std::string at(uint32_t where) const { return describe_where(doc_, where) + ": "; }

    // UINT32_MAX stands for no limit. With both at that value the counting is skipped altogether.
    bool watching_meshes() const {
        return limits_.max_mesh_vertices != UINT32_MAX || limits_.max_mesh_triangles != UINT32_MAX;
    }

    std::string over(uint64_t limit) const {
        return limits_.holder ? std::string("; ") + limits_.holder + " holds at most " + std::to_string(limit)
                              : ", more than the " + std::to_string(limit) + " accepted";
    }

    // Takes the next value of Mesh object node; false with error once a limit is passed.
    bool watch_mesh(MeshWatch& w, const Node& node, const Value& v, std::string& error) {
        using Next = MeshWatch::Next;
        // Covers finished meshes as well as objects that are not watched.
        if (w.next == Next::Done) return true;
        if (w.next == Next::Positions || w.next == Next::FaceIndices) {
            // Consumes one value. After a vertex count of 3, left is 9, and the ninth coordinate
            // moves the watch on to the face count.
            if (--w.left == 0) w.next = w.next == Next::Positions ? Next::FaceCount : Next::FaceSize;
            // The indices of the last face have been read; whatever follows in the object is not
            // counted.
            if (w.next == Next::FaceSize && w.faces_left == 0) w.next = Next::Done;
            return true;
        }
        if (v.kind != ValueKind::Integer) {
            w.next = Next::Done;
            return true;
        }
        const std::string label = "'" + printable(node.type) + (node.name.empty() ? "" : " " + printable(node.name)) + "'";
        const uint64_t n = v.u;
        switch (w.next) {
            case Next::VertexCount:
                // The totals are 64 bits wide, so adding up 32-bit counts from many meshes does
                // not wrap.
                vertices_ += n;
                // The single count is tested before the total so that the message can say whether
                // one mesh or the sum is too large.
                if (n > limits_.max_mesh_vertices) {
                    error = at(v.where) + label + " declares " + std::to_string(n) + " vertices" + over(limits_.max_mesh_vertices);
                    return false;
                }
                if (vertices_ > limits_.max_mesh_vertices) {
                    error = at(v.where) + label + " brings the vertices of the file to " + std::to_string(vertices_) +
                            over(limits_.max_mesh_vertices);
                    return false;
                }
                // Three coordinates per vertex, computed in 64 bits so that a large count does not
                // wrap.
                w.left = 3 * n;
                // With no vertices there are no coordinates to pass over, and left must not be
                // decremented from 0.
                w.next = n > 0 ? Next::Positions : Next::FaceCount;
                return true;
            case Next::FaceCount:
                // Every face makes at least one triangle.
                triangles_ += n;
                // Tested on the count alone, before any face is read, since the faces cannot make
                // fewer triangles than their number.
                if (n > limits_.max_mesh_triangles) {
                    error = at(v.where) + label + " declares " + std::to_string(n) + " faces" + over(limits_.max_mesh_triangles);
                    return false;
                }
                if (triangles_ > limits_.max_mesh_triangles) {
                    error = at(v.where) + label + " brings the faces of the file to " + std::to_string(triangles_) +
                            over(limits_.max_mesh_triangles);
                    return false;
                }
                w.faces_left = uint32_t(n);
                w.next = n > 0 ? Next::FaceSize : Next::Done;
                return true;
            case Next::FaceSize:
                w.face += 1;
                w.faces_left -= 1;
                // A face of n indices makes n - 2 triangles, and one of them was counted with the
                // face count. A quad adds 4 - 3 = 1, for 2 in total.
                if (n > 3) triangles_ += n - 3;
                if (triangles_ > limits_.max_mesh_triangles) {
                    error = at(v.where) + label + ": face " + std::to_string(w.face - 1) + " of " + std::to_string(n) +
                            " indices brings the triangles of the file to " + std::to_string(triangles_) +
                            over(limits_.max_mesh_triangles);
                    return false;
                }
                w.left = n;
                // An empty face has no indices to wait for, so the next value is already the size
                // of the next face. Faces below 3 indices are left for the mesh loader to refuse.
                w.next = n > 0 ? Next::FaceIndices : (w.faces_left > 0 ? Next::FaceSize : Next::Done);
                return true;
            default: return true;
        }
    }

    // Reads past the template up to its matching closing brace, ignoring the contents. The tokens
    // must still be well formed, so an open string inside a template is an error.
    bool skip_template(const Token& start, std::string& error) {
        Token t;
        int depth = 0;
        for (;;) {
            if (!tokens_.next(t, error)) return false;
            if (t.kind == Tok::End) {
                error = at(start.where) + "template is not closed";
                return false;
            }
            if (t.kind == Tok::LBrace) ++depth;
            // The comparison also ends the skip at a closing brace that comes before any opening
            // one, where depth would become -1.
            if (t.kind == Tok::RBrace && --depth <= 0) return true;
        }
    }

    // Called with the type name already read; expects an optional name, then '{' and the members.
    // On success index is the node's place in doc_.nodes; on failure it is not set.
    bool parse_object(const Token& type, int depth, uint32_t& index, std::string& error) {
        // Bounds the recursion, and with it the stack that nested input can use.
        if (depth > MAX_DEPTH) {
            error = at(type.where) + "data objects nested deeper than " + std::to_string(MAX_DEPTH) + " levels";
            return false;
        }
        Node node;
        node.type = std::string(type.text);
        node.where = type.where;
        Token t;
        if (!tokens_.next(t, error)) return false;
        // A name in a text file may look like a number, such as "12" or "3DSMesh". In binary a
        // number token has no text and cannot be a name.
        if (t.kind == Tok::Word || t.kind == Tok::BadNumber || (t.kind == Tok::Number && !doc_.binary)) {
            node.name = std::string(t.text);
            if (!tokens_.next(t, error)) return false;
        }
        if (t.kind != Tok::LBrace) {
            // Inside an object a bare word is taken for a child's type. If no brace follows, as in
            // "abc;", it was most likely meant as a value, and the message says so.
            if (node.name.empty() && depth > 1)
                error = at(type.where) + "'" + printable(node.type) + "' is not a number, nor an object (no '{' follows)";
            else
                error = at(t.where) + "expected '{' after '" + printable(node.type) +
                        (node.name.empty() ? "" : " " + printable(node.name)) + "'";
            return false;
        }
        MeshWatch watch;
        if (!watching_meshes() || !same_identifier(node.type, "Mesh")) watch.next = MeshWatch::Next::Done;
        for (;;) {
            if (!tokens_.next(t, error)) return false;
            switch (t.kind) {
                case Tok::RBrace: {
                    // The index is taken now and not on entry, because the children have been
                    // appended in the meantime.
                    index = uint32_t(doc_.nodes.size());
                    // Registered once closed: a reference always names a finished, earlier
                    // object, so references can never form a cycle.
                    if (!node.name.empty()) names_[node.name] = index;
                    // The node is moved away, so its name has to be registered before this line.
                    doc_.nodes.push_back(std::move(node));
                    return true;
                }
                case Tok::Separator: break;
                case Tok::Number:
                    // The check comes before the value is stored, so a mesh over the limit is
                    // refused without its lists being collected.
                    if (!watch_mesh(watch, node, t.value, error)) return false;
                    node.values.push_back(t.value);
                    break;
                case Tok::BadNumber:
                    error = at(t.where) + "'" + printable(std::string(t.text)) + "' is not a number";
                    return false;
                case Tok::String: {
                    Value v{};
                    v.kind = ValueKind::String;
                    // The value stores the string's position in node.strings, which keeps strings
                    // and numbers in one sequence in file order.
                    v.u = uint32_t(node.strings.size());
                    v.where = t.where;
                    node.strings.emplace_back(t.text);
                    node.values.push_back(v);
                    break;
                }
                case Tok::Guid: break;  // the object's class id; the type name is enough
                case Tok::Word: {
                    uint32_t child;
                    // The parent is still a local variable at this point, so growth of doc_.nodes
                    // during the recursion does not disturb it.
                    if (!parse_object(t, depth + 1, child, error)) return false;
                    node.children.push_back({child, false});
                    break;
                }
                case Tok::LBrace: {
                    uint32_t target;
                    if (!parse_reference(t, target, error)) return false;
                    // The flag marks a reference. The mesh loader uses it to tell which objects
                    // are placed by a frame and not on their own.
                    node.children.push_back({target, true});
                    break;
                }
                case Tok::End:
                    error = at(node.where) + "'" + printable(node.type) +
                            (node.name.empty() ? "" : " " + printable(node.name)) + "' object is not closed";
                    return false;
                default:
                    error = at(t.where) + "unexpected '" + printable(std::string(t.text)) + "' inside '" +
                            printable(node.type) + "'";
                    return false;
            }
        }
    }

    // After '{': a name, a GUID or both, then '}'.
    bool parse_reference(const Token& open, uint32_t& target, std::string& error) {
        // Consumes everything up to the closing brace. Separators are ignored; a second name or a
        // second GUID is malformed.
        Token t;
        std::string name, guid;
        for (;;) {
            if (!tokens_.next(t, error)) return false;
            if (t.kind == Tok::RBrace) break;
            // Names that look like numbers are accepted here as well, to match what parse_object
            // takes as a name.
            if ((t.kind == Tok::Word || t.kind == Tok::Number || t.kind == Tok::BadNumber) && name.empty()) {
                name = std::string(t.text);
            } else if (t.kind == Tok::Guid && guid.empty()) {
                guid = std::string(t.text);
            } else if (t.kind == Tok::Separator) {
                continue;
            } else {
                error = at(t.where) + "malformed reference (expected a name and '}')";
                return false;
            }
        }
        if (!name.empty()) {
            // Finds objects that are already closed. Naming an object further down the file, or
            // the one enclosing the reference, fails as unknown. When a GUID is given too, it is
            // not compared.
            auto it = names_.find(name);
            if (it != names_.end()) {
                target = it->second;
                return true;
            }
            error = at(open.where) + "reference to unknown object '" + printable(name) + "'";
            return false;
        }
        error = at(open.where) + (guid.empty() ? "empty reference '{ }'" : "reference by GUID alone is not supported");
        return false;
    }

    Tokenizer& tokens_;
    Document& doc_;
    // Held by reference, so the limits must outlive the parser.
    const ParseLimits& limits_;
    uint64_t vertices_ = 0, triangles_ = 0;  // declared by the Mesh objects so far
    // Case-sensitive, unlike type names. When a name is used twice, the later object takes over
    // the entry for the references that follow it.
    std::unordered_map<std::string, uint32_t> names_;
};

// MSZIP: after the header a u32 total size (header included), then chunks of u16 inflated size,
// u16 chunk size (counting the 'CK' that follows) and raw deflate data whose history goes on
// from the previous chunk's output.
bool inflate_mszip(const uint8_t* data, size_t size, size_t max_bytes, std::vector<uint8_t>& out, std::string& error) {
    // Checked first because the next step reads the 4 bytes after the header.
    if (size < HEADER_SIZE + 4) {
        error = "compressed file too short for its size field";
        return false;
    }
    const uint32_t total = read_u32(data + HEADER_SIZE);
    if (total < HEADER_SIZE) {
        error = "compressed file declares " + std::to_string(total) + " bytes, less than its header";
        return false;
    }
    // The declared size is refused before any decompression, and the loop below keeps the output
    // within it.
    if (total > MAX_INFLATED_SIZE || total > max_bytes) {
        const size_t limit = max_bytes < MAX_INFLATED_SIZE ? max_bytes : MAX_INFLATED_SIZE;
        error = "compressed file declares " + std::to_string(total) + " bytes, more than the " +
                std::to_string(limit >> 20) + " MiB accepted";
        return false;
    }
    // The declared total counts the header, which is not part of the output: a total of 1016 means
    // 1000 bytes.
    const size_t expected = total - HEADER_SIZE;
    z_stream z{};
    // Negative window bits tell zlib to expect raw deflate data without its own header and
    // checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        error = "cannot start the decompressor";
        return false;
    }
    out.clear();
    size_t pos = HEADER_SIZE + 4;
    int chunk = 0;
    bool ok = true;
    uint8_t buffer[MSZIP_CHUNK_MAX + 1];
    // Errors leave the loop by break, not return, so that inflateEnd below runs on every path.
    while (ok && pos < size) {
        ++chunk;
        const std::string which = "compressed chunk " + std::to_string(chunk) + " at byte " + std::to_string(pos);
        // Two 16-bit sizes and the two signature bytes are read next.
        if (size - pos < 6) {
            error = which + " is cut off in its header";
            ok = false;
            break;
        }
        const size_t inflated = read_u16(data + pos);
        const size_t stored = read_u16(data + pos + 2);
        if (data[pos + 4] != 'C' || data[pos + 5] != 'K') {
            error = which + " lacks its 'CK' signature";
            ok = false;
            break;
        }
        // The stored size includes the signature, so it must be at least 2 or the subtraction
        // below would wrap. With 104 bytes left it can be at most 100, as the two size fields take
        // 4.
        if (stored < 2 || stored > size - pos - 4) {
            error = which + " claims " + std::to_string(stored) + " bytes, more than the file holds";
            ok = false;
            break;
        }
        // Keeps the buffer and the declared total from being exceeded.
        if (inflated == 0 || inflated > MSZIP_CHUNK_MAX || out.size() + inflated > expected) {
            error = which + " claims to inflate to " + std::to_string(inflated) + " bytes, which does not fit the declared size";
            ok = false;
            break;
        }
        // Each chunk is decoded as a stream of its own, and the reset drops the earlier output,
        // which is why the history is supplied again.
        inflateReset(&z);
        if (!out.empty()) {
            // The last MSZIP_CHUNK_MAX bytes of output, or all of it while there is less. Taking
            // it from out works across chunks shorter than the maximum.
            const size_t history = out.size() < MSZIP_CHUNK_MAX ? out.size() : MSZIP_CHUNK_MAX;
            if (inflateSetDictionary(&z, out.data() + out.size() - history, uInt(history)) != Z_OK) {
                error = which + ": decompressor refused the history";
                ok = false;
                break;
            }
        }
        // The cast is needed where zlib declares its input pointer non-const; inflate only reads
        // through it.
        z.next_in = const_cast<Bytef*>(data + pos + 6);
        z.avail_in = uInt(stored - 2);
        z.next_out = buffer;
        z.avail_out = uInt(inflated + 1);  // one spare byte shows a chunk that inflates too far
        const int r = inflate(&z, Z_FINISH);
        const size_t produced = size_t(z.next_out - buffer);
        // A full output buffer or exhausted input is not refused here: the comparison of sizes
        // below decides those cases.
        if (r != Z_STREAM_END && r != Z_OK && r != Z_BUF_ERROR) {
            error = which + " is not valid deflate data" + (z.msg ? std::string(" (") + z.msg + ")" : std::string());
            ok = false;
            break;
        }
        // A chunk declaring 100 bytes has room for 101, so producing 101 proves it too long, and
        // the message says "more than 100".
        if (produced != inflated) {
            error = which + " inflates to " + std::string(produced > inflated ? "more than " : "") +
                    std::to_string(produced > inflated ? inflated : produced) + " bytes, not the " +
                    std::to_string(inflated) + " it declares";
            ok = false;
            break;
        }
        out.insert(out.end(), buffer, buffer + produced);
        // Skips the two size fields and the stored bytes, signature included.
        pos += 4 + stored;
    }
    inflateEnd(&z);
    // Catches a file that ends cleanly between two chunks but before its declared size.
    if (ok && out.size() != expected) {
        error = "compressed data inflates to " + std::to_string(out.size() + HEADER_SIZE) +
                " bytes, not the " + std::to_string(total) + " the file declares";
        ok = false;
    }
    return ok;
}

}  // namespace

// Makes text from a file fit for a one-line message: control characters become '?' and anything
// after 60 bytes is replaced by "...".
std::string printable(const std::string& text) {
    std::string s;
    for (char c : text) {
        if (s.size() >= 60) {
            s += "...";
            break;
        }
        // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative
        // and turn into '?'.
        s += (static_cast<unsigned char>(c) < ' ' || c == 0x7f) ? '?' : c;
    }
    return s;
}

// Ignores case for ASCII letters only and does not consult the locale, so "MESH" equals "Mesh" on
// any system.
bool same_identifier(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The meaning of a position depends on doc.binary, so parse sets that flag before the first token
// is read.
std::string describe_where(const Document& doc, uint32_t where) {
    if (!doc.binary) return "line " + std::to_string(where);
    return "byte " + std::to_string(where) + (doc.compressed ? " of the decompressed data" : "");
}

// The document is reset first. When parsing fails it may hold the objects closed up to that point,
// so callers should use it only after a true result.
bool parse(const uint8_t* data, size_t size, Document& doc, std::string& error, const ParseLimits& limits) {
    doc = Document{};
    if (size == 0) {
        error = "empty file";
        return false;
    }
    if (size > limits.max_bytes) {
        error = "file of " + std::to_string(size) + " bytes is larger than the " + std::to_string(limits.max_bytes >> 20) +
                " MiB accepted";
        return false;
    }
    // The length test comes first, so memcmp does not read past a short input. The message below
    // repeats the test to tell a foreign file from one that is cut short.
    if (size < HEADER_SIZE || std::memcmp(data, "xof ", 4) != 0) {
        error = size < 4 || std::memcmp(data, "xof ", 4) != 0
                    ? "not an .x file (no 'xof ' signature)"
                    : "not an .x file (header shorter than 16 bytes)";
        return false;
    }
    const std::string version(reinterpret_cast<const char*>(data + 4), 4);
    const std::string format(reinterpret_cast<const char*>(data + 8), 4);
    const std::string float_size(reinterpret_cast<const char*>(data + 12), 4);
    if (version != "0302" && version != "0303") {
        error = "unsupported .x version '" + printable(version) + "' (0302 and 0303 are read)";
        return false;
    }
    if (float_size != "0032" && float_size != "0064") {
        error = "unsupported float size '" + printable(float_size) + "' (0032 or 0064)";
        return false;
    }
    const bool doubles = float_size == "0064";
    // Declared at this level because the tokenizer points into it until parsing is done.
    std::vector<uint8_t> inflated;
    const uint8_t* body = data + HEADER_SIZE;
    size_t body_size = size - HEADER_SIZE;
    // Byte positions in an uncompressed file start after the header; in a compressed one they
    // count within the decompressed data, so the base becomes 0.
    uint32_t base = uint32_t(HEADER_SIZE);
    if (format == "txt " || format == "bin ") {
        doc.binary = format == "bin ";
    } else if (format == "tzip" || format == "bzip") {
        doc.binary = format == "bzip";
        doc.compressed = true;
        if (!inflate_mszip(data, size, limits.max_bytes, inflated, error)) return false;
        body = inflated.data();
        body_size = inflated.size();
        base = 0;
    } else {
        error = "unknown .x format '" + printable(format) + "' (txt, bin, tzip or bzip)";
        return false;
    }
    // Byte positions are 32-bit values that include the header, so the body has to leave room for
    // it.
    if (body_size > UINT32_MAX - HEADER_SIZE) {
        error = "file too large";
        return false;
    }
    Tokenizer tokens(body, body_size, doc.binary, doubles, base);
    Parser parser(tokens, doc, limits);
    return parser.run(error);
}

}  // namespace xfile
