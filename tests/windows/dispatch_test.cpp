// The control driven by name through IDispatch, as script hosts drive it,
// and through its table of operations: the same portable code behind both.

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "control/property_table.hpp"
#include "tests/windows/component.hpp"

namespace spectrel2::windows::test {
namespace {

// Exercises one live control through two doors: values put by name through IDispatch are read back
// the same way, and some calls go straight to ISpectrel2 to show that both reach the same state. A
// new control is created for each test after the base class has entered the apartment, so a test
// starts from the defaults and may change properties freely. Refusal tests first read a property,
// make the bad call, then read it again, because an error code alone would not prove that the
// member did not run.
class Dispatch : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        control = CreateByProgramId();
        ASSERT_TRUE(control);
        dispatch = control.As<IDispatch>();
        ASSERT_TRUE(dispatch);
    }
    IDispatch& Object() { return *dispatch.Get(); }
    // Looks the name up on each call and returns the raw status, so that a test can expect a
    // refusal as well as a success. The helper Invoke supplies the put name that a property put
    // needs.
    HRESULT Put(const wchar_t* name, VARIANT& value) {
        return Invoke(Object(), IdOf(Object(), name), DISPATCH_PROPERTYPUT, {&value});
    }

    // Two references to one object: this one calls the table of operations directly, the other
    // goes through name lookup and argument conversion.
    ComPtr<ISpectrel2> control;
    ComPtr<IDispatch> dispatch;
};

// The type library describes the properties as the control's table has them:
// each name with its identifier, and accessors for exactly its access.
TEST_F(Dispatch, TheDescriptionAgreesWithThePropertyTable) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(Object().GetTypeInfo(0, 0, info.Put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attributes));
    // A property that can be read and written has two function descriptions under one memid, so
    // the accessor kinds are gathered into a set per identifier.
    std::map<DISPID, std::set<INVOKEKIND>> accessors;
    std::map<DISPID, std::wstring> names;
    for (UINT i = 0; i < attributes->cFuncs; ++i) {
        FUNCDESC* function = nullptr;
        ASSERT_HRESULT_SUCCEEDED(info->GetFuncDesc(i, &function));
        // Methods are left out here, which lets the size of the map be compared with the number of
        // properties below.
        if (function->invkind != INVOKE_FUNC) accessors[function->memid].insert(function->invkind);
        // GetDocumentation hands over a string that the caller must free. A missing name becomes
        // an empty one, which then fails the comparison with the table.
        BSTR name = nullptr;
        info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr);
        names[function->memid] = name ? name : L"";
        SysFreeString(name);
        info->ReleaseFuncDesc(function);
    }
    // Released after the loop, since cFuncs is read from this block on every pass.
    info->ReleaseTypeAttr(attributes);

    // Finds properties that the library has and the table lacks; the loop below starts from the
    // table and would miss them. It must come first, because indexing the map with an unknown
    // identifier would add an entry.
    EXPECT_EQ(accessors.size(), kPropertyTable.size());
    for (const PropertyRow& row : kPropertyTable) {
        const std::wstring name(row.name.begin(), row.name.end());
        EXPECT_EQ(IdOf(Object(), name.c_str()), row.id) << row.name;
        EXPECT_EQ(names[row.id], name);
        std::set<INVOKEKIND> expected{INVOKE_PROPERTYGET};
        if (row.access == PropertyAccess::GetPut) expected.insert(INVOKE_PROPERTYPUT);
        if (row.access == PropertyAccess::GetPutRef) expected.insert(INVOKE_PROPERTYPUTREF);
        // Comparing whole sets fails on a surplus accessor as well as on a missing one: a
        // read-only property described with a put gives {get, put} against {get}.
        EXPECT_EQ(accessors[row.id], expected) << row.name;
    }
}

TEST_F(Dispatch, EveryMemberHasItsIdentifier) {
    const struct {
        const wchar_t* name;
        DISPID id;
    } members[] = {
        {L"_OnTimer", 1},        {L"SetFormatArray", 2},  {L"SendArray", 3},        {L"BackColor", 10},
        {L"GridColor", 11},      {L"ScaleColor", 12},     {L"TextColor", 13},       {L"LineColorLeft", 14},
        {L"LineColorRight", 15}, {L"BorderColor", 16},    {L"VisType", 17},         {L"GridVisible", 18},
        {L"ScaleXVisible", 19},  {L"ScaleYVisible", 20},  {L"BorderStyle", 21},     {L"ScaleFont", 22},
        {L"ArrayFrequency", 23}, {L"WindowArraySize", 24}, {L"GridYMin", 25},       {L"GridYMax", 26},
        {L"ArrayChannels", 27},  {L"WindowFFTType", 28},  {L"gridvisible", 18},
    };
    // The last entry repeats identifier 18 in lower case, because script languages may not keep
    // the case of a name.
    for (const auto& member : members) EXPECT_EQ(IdOf(Object(), member.name), member.id);

    DISPID id = 0;
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"Refresh")};
    EXPECT_EQ(Object().GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    // The name is as unknown as before, yet the status differs: the reserved interface argument is
    // judged before the name is looked up.
    EXPECT_EQ(Object().GetIDsOfNames(IID_ISpectrel2, unknown, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);

    UINT count = 0;
    EXPECT_EQ(Object().GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    // With a count of one, index 0 is the last valid one.
    EXPECT_EQ(Object().GetTypeInfo(1, 0, info.Put()), DISP_E_BADINDEX);
    ASSERT_EQ(Object().GetTypeInfo(0, 0, info.Put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attributes));
    EXPECT_TRUE(IsEqualGUID(attributes->guid, IID_ISpectrel2));
    info->ReleaseTypeAttr(attributes);
    EXPECT_EQ(LibraryVersion(*info.Get()), 2);
}

TEST_F(Dispatch, ANewControlReadsItsDefaults) {
    for (const PropertyRow& row : kPropertyTable) {
        const auto defaultValue = row.DefaultValue();
        // Rows without a default value in the table have nothing to compare and are passed over.
        if (!defaultValue) continue;
        // Narrowing matters when the high bit of the 16 bits is set: a default of 0xFFFF would be
        // expected as -1, while 1 stays 1.
        LONGLONG expected = *defaultValue;
        // Automation booleans read back as their 16-bit value.
        if (row.kind == PropertyKind::Boolean) expected = static_cast<int16_t>(expected);
        const std::wstring name(row.name.begin(), row.name.end());
        EXPECT_EQ(GetProperty(Object(), name.c_str()), expected) << row.name;
    }

    OLE_COLOR colour = 0;
    VARIANT_BOOL grid = 0;
    EXPECT_EQ(control->get_ScaleColor(&colour), S_OK);
    // The set high bit marks a system colour index, so the property returns the reference itself
    // and not the colour it resolves to.
    EXPECT_EQ(colour, 0x8000000Fu);
    EXPECT_EQ(control->get_GridVisible(&grid), S_OK);
    // A new control reports 1 and not VARIANT_TRUE, which is -1. Callers should test for nonzero
    // rather than compare with VARIANT_TRUE.
    EXPECT_EQ(grid, 1);
    EXPECT_EQ(control->get_GridVisible(nullptr), E_POINTER);
}

TEST_F(Dispatch, PutsAreConvertedStoredAndReadBack) {
    Variant colour(LONG{0x123456}), type(LONG{9}), size(LONG{100}), window(LONG{3}), text(L"-5");
    Variant on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    Variant real;
    real.vt = VT_R8;
    real.dblVal = 2.5;  // rounds half to even: 2
    const struct {
        const wchar_t* name;
        VARIANT* value;
        // What the property holds after conversion and adjustment, which may differ from what was
        // put: the text "-5" becomes -5, VARIANT_TRUE reads as -1, and a window size of 100 is
        // kept as 64.
        LONGLONG readBack;
    } puts[] = {
        {L"BackColor", &colour, 0x123456}, {L"VisType", &type, 9},   {L"WindowArraySize", &size, 64},
        {L"GridVisible", &on, -1},         {L"GridYMin", &text, -5}, {L"WindowFFTType", &window, 3},
        {L"BorderStyle", &real, 2},
    };
    for (const auto& put : puts) {
        EXPECT_EQ(Put(put.name, *put.value), S_OK) << put.name;
        EXPECT_EQ(GetProperty(Object(), put.name), put.readBack) << put.name;
    }
    // The same through the table of operations.
    EXPECT_EQ(control->put_WindowArraySize(700), S_OK);
    // The adjustment can also go upwards: 700 is kept as 1024, whereas 100 went down to 64 above.
    EXPECT_EQ(GetProperty(Object(), L"WindowArraySize"), 1024);
}

TEST_F(Dispatch, RefusesWhatTheDescriptionDoesNotAllow) {
    Variant value(LONG{48000}), word(L"abc");
    // The frequency and the channel count have no put accessor; they change through
    // SetFormatArray, as MethodsByName shows.
    EXPECT_EQ(Put(L"ArrayFrequency", value), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Put(L"ArrayChannels", value), DISP_E_MEMBERNOTFOUND);
    // Text is accepted when it converts to a number, as "-5" does for GridYMin; "abc" does not, so
    // the failure is one of type.
    EXPECT_EQ(Put(L"VisType", word), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(GetProperty(Object(), L"ArrayFrequency"), 44100);

    // A put must name its value as the put argument.
    std::vector<VARIANT> arguments{value};
    // One value and no named arguments, so the value arrives as an ordinary positional argument.
    DISPPARAMS unnamed{arguments.data(), nullptr, 1, 0};
    EXPECT_EQ(Object().Invoke(IdOf(Object(), L"GridYMax"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &unnamed, nullptr,
                              nullptr, nullptr),
              DISP_E_PARAMNOTFOUND);
    // Member 2 is SetFormatArray, which takes two arguments and gets one here.
    EXPECT_EQ(Invoke(Object(), 2, DISPATCH_METHOD, {&value}), DISP_E_BADPARAMCOUNT);
    // The call is wrong twice, since _OnTimer takes no argument either. The interface status wins,
    // so that check comes before the count.
    EXPECT_EQ(Object().Invoke(1, IID_ISpectrel2, 0, DISPATCH_METHOD, &unnamed, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(Invoke(Object(), 99, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
}

// Arrays that the counts promise but the caller does not pass are refused
// before the system's resolution reads them; the member does not run.
TEST_F(Dispatch, MissingArraysAreInvalidArguments) {
    const std::wstring backColor = L"BackColor";
    LPOLESTR name[] = {const_cast<LPOLESTR>(backColor.c_str())};
    DISPID id = 0;
    EXPECT_EQ(Object().GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id), E_INVALIDARG);
    EXPECT_EQ(Object().GetIDsOfNames(IID_NULL, name, 1, 0, nullptr), E_INVALIDARG);

    // Read beforehand so that the final comparison does not depend on what the default colour is.
    const LONGLONG background = GetProperty(Object(), L"BackColor");
    Variant colour(LONG{0x00112233});
    DISPID putName[] = {DISPID_PROPERTYPUT};
    const struct {
        const char* what;
        WORD flags;
        // The fields are values, names, value count and name count, so {nullptr, putName, 1, 1}
        // promises one value and one name but passes just the name.
        DISPPARAMS parameters;
    } calls[] = {
        {"values counted, none passed", DISPATCH_METHOD, {nullptr, nullptr, 1, 0}},
        {"a put without its value", DISPATCH_PROPERTYPUT, {nullptr, putName, 1, 1}},
        {"a name counted, none passed", DISPATCH_PROPERTYPUT, {&colour, nullptr, 1, 1}},
    };
    // Copied because Invoke takes a pointer to parameters that are not const, while the table is
    // const.
    for (auto call : calls) {
        Variant result;
        EXPECT_EQ(Object().Invoke(IdOf(Object(), L"BackColor"), IID_NULL, 0, call.flags, &call.parameters, &result,
                                  nullptr, nullptr),
                  E_INVALIDARG)
            << call.what;
        EXPECT_EQ(result.vt, VT_EMPTY) << call.what;
    }
    EXPECT_EQ(GetProperty(Object(), L"BackColor"), background);
}

// More arguments than a member takes, or more names than arguments, are a
// wrong count; the member does not run.
TEST_F(Dispatch, SurplusArgumentsAreABadParameterCount) {
    Variant surplus(LONG{1}), colour(LONG{0x00112233}), frequency(LONG{48000}), channels(LONG{1});
    const struct {
        const wchar_t* member;
        WORD flags;
        // In natural order, which the helper reverses: for the put of {surplus, colour} the colour
        // lands in slot 0, where the put value belongs, and the surplus follows it.
        std::vector<VARIANT*> arguments;
    } calls[] = {
        {L"_OnTimer", DISPATCH_METHOD, {&surplus}},
        {L"SetFormatArray", DISPATCH_METHOD, {&frequency, &channels, &surplus}},
        {L"BackColor", DISPATCH_PROPERTYGET, {&surplus}},
        {L"BackColor", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {&surplus}},
        {L"BackColor", DISPATCH_PROPERTYPUT, {&surplus, &colour}},
        {L"ScaleFont", DISPATCH_PROPERTYGET, {&surplus}},
    };
    const LONGLONG background = GetProperty(Object(), L"BackColor");
    // If the background already had this colour, finding it unchanged later would prove nothing.
    ASSERT_NE(background, 0x00112233);
    for (const auto& call : calls) {
        Variant result;
        EXPECT_EQ(Invoke(Object(), IdOf(Object(), call.member), call.flags, call.arguments, &result),
                  DISP_E_BADPARAMCOUNT)
            << call.flags;
        EXPECT_EQ(result.vt, VT_EMPTY);
    }
    // SetFormatArray with three arguments would have left 48000 here had it run with the first
    // two.
    EXPECT_EQ(GetProperty(Object(), L"ArrayFrequency"), 44100);
    EXPECT_EQ(GetProperty(Object(), L"BackColor"), background);

    // Two names for one argument.
    DISPID names[] = {DISPID_PROPERTYPUT, 0};
    // Both arrays are present, so this is a wrong count and not an invalid argument: one value,
    // but two names.
    DISPPARAMS named{&colour, names, 1, 2};
    EXPECT_EQ(Object().Invoke(IdOf(Object(), L"BackColor"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &named, nullptr,
                              nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(GetProperty(Object(), L"BackColor"), background);

    // A script's get of a property, as a method or a get, still fits.
    Variant read;
    // Script hosts often cannot tell a property read from a call without arguments and set both
    // flags, so the combination must be accepted.
    EXPECT_EQ(Invoke(Object(), IdOf(Object(), L"GridYMax"), DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &read), S_OK);
    EXPECT_EQ(read.vt, VT_I4);
}

TEST_F(Dispatch, MethodsByName) {
    Variant frequency(LONG{48000}), channels(LONG{1});
    EXPECT_EQ(Invoke(Object(), IdOf(Object(), L"SetFormatArray"), DISPATCH_METHOD, {&frequency, &channels}), S_OK);
    // The default is 44100, so this value shows that the arguments reached the method in the right
    // order.
    EXPECT_EQ(GetProperty(Object(), L"ArrayFrequency"), 48000);
    EXPECT_EQ(GetProperty(Object(), L"ArrayChannels"), 1);
    EXPECT_EQ(Invoke(Object(), IdOf(Object(), L"_OnTimer"), DISPATCH_METHOD, {}), S_OK);
    EXPECT_EQ(control->_OnTimer(), S_OK);
}

// A safe array of `count` 16-bit samples, a sine-like ramp.
SAFEARRAY* Samples(LONG count, VARTYPE type = VT_I2) {
    // The caller owns the array and must destroy it, directly or by placing it in a Variant that
    // clears it.
    SAFEARRAY* array = SafeArrayCreateVector(type, 0, static_cast<ULONG>(count));
    if (type == VT_I2) {
        auto* data = static_cast<SHORT*>(array->pvData);
        // A sawtooth within the 16-bit range: sample 0 is -10000, sample 1 is -9023, sample 20 is
        // 9540, and sample 21 wraps to -9483.
        for (LONG i = 0; i < count; ++i) data[i] = static_cast<SHORT>((i * 977) % 20000 - 10000);
    }
    return array;
}

TEST_F(Dispatch, SendArrayTakesSixteenBitSafeArrays) {
    SAFEARRAY* block = Samples(2048);
    // The block stays with the test after the call; it is passed again by reference further down
    // and destroyed there.
    EXPECT_EQ(control->SendArray(&block), S_OK);
    EXPECT_EQ(control->_OnTimer(), S_OK);
    // A missing array, and one of another element type, count as no block.
    EXPECT_EQ(control->SendArray(nullptr), S_OK);
    SAFEARRAY* none = nullptr;
    EXPECT_EQ(control->SendArray(&none), S_OK);
    // Booleans and unsigned integers are two bytes wide like samples, so the element type has to
    // decide and not the element size.
    for (const VARTYPE other : {VARTYPE{VT_VARIANT}, VARTYPE{VT_BOOL}, VARTYPE{VT_UI2}}) {
        SAFEARRAY* array = Samples(16, other);
        EXPECT_EQ(control->SendArray(&array), S_OK) << other;
        SafeArrayDestroy(array);
    }

    // Through IDispatch, by value and by reference.
    const DISPID send = IdOf(Object(), L"SendArray");
    Variant byValue;
    byValue.vt = VT_ARRAY | VT_I2;
    // The Variant now owns this array, and its destructor frees it.
    byValue.parray = Samples(1024);
    EXPECT_EQ(Invoke(Object(), send, DISPATCH_METHOD, {&byValue}), S_OK);
    Variant byReference;
    byReference.vt = VT_ARRAY | VT_I2 | VT_BYREF;
    // A by-reference variant owns nothing: clearing it leaves the array alone, so the block is
    // destroyed by hand, after the call that reads it.
    byReference.pparray = &block;
    EXPECT_EQ(Invoke(Object(), send, DISPATCH_METHOD, {&byReference}), S_OK);
    SafeArrayDestroy(block);

    // What a script passes: an array of VARIANTs, which the description refuses.
    Variant scripted;
    scripted.vt = VT_ARRAY | VT_VARIANT;
    scripted.parray = Samples(16, VT_VARIANT);
    // Differs from the direct call above, which accepts such an array and counts it as no block:
    // here the type check fails before the member runs.
    EXPECT_EQ(Invoke(Object(), send, DISPATCH_METHOD, {&scripted}), DISP_E_TYPEMISMATCH);
}

// The name is read through IFont. An object without that interface gives no value, which stays
// distinct from a font whose name is empty.
std::optional<std::wstring> FontName(IFontDisp* font) {
    const ComPtr<IFont> standard = ComPtr<IFontDisp>(font).As<IFont>();
    if (!standard) return std::nullopt;
    BSTR name = nullptr;
    standard->get_Name(&name);
    std::wstring text = name ? name : L"";
    SysFreeString(name);
    return text;
}

// The size is a currency value, a 64-bit count of ten-thousandths of a point, so 6.75 points is
// 67500. The object passed must answer IFont.
CY FontSize(IFontDisp* font) {
    CY size{};
    ComPtr<IFontDisp>(font).As<IFont>()->get_Size(&size);
    return size;
}

TEST_F(Dispatch, ScaleFontIsANewStandardFontEachTimeAndAssignedByReference) {
    ComPtr<IFontDisp> first, second;
    ASSERT_EQ(control->get_ScaleFont(first.Put()), S_OK);
    ASSERT_EQ(control->get_ScaleFont(second.Put()), S_OK);
    ASSERT_TRUE(first && second);
    // Callers get separate objects with the same description, so changing one returned font cannot
    // alter the other.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(FontName(first.Get()), FontName(second.Get()));
    // The default scale font: 9 pixels at 96 pixels per inch, 6.75 points.
    EXPECT_EQ(FontSize(first.Get()).int64, 67500);

    std::wstring face = L"Tahoma";
    // The description takes a writable pointer to the face name, hence a named string that
    // outlives the creation call.
    FONTDESC description{sizeof(FONTDESC), face.data(), {}, FW_BOLD, ANSI_CHARSET, FALSE, FALSE, FALSE};
    description.cySize.int64 = 120000;  // 12 points: 16 pixels
    ComPtr<IFontDisp> assigned;
    ASSERT_HRESULT_SUCCEEDED(OleCreateFontIndirect(&description, IID_IFontDisp, assigned.PutVoid()));

    EXPECT_EQ(control->putref_ScaleFont(assigned.Get()), S_OK);
    ComPtr<IFontDisp> described;
    ASSERT_EQ(control->get_ScaleFont(described.Put()), S_OK);
    // The control describes the font it realised from the assigned one.
    const LONGLONG realised = FontSize(described.Get()).int64;
    // Not compared with the 120000 that was asked for, because the realised font may have a
    // slightly different size; it must merely have left the default.
    EXPECT_NE(realised, 67500);
    // The platform's font object reports the face it found for "Tahoma".
    EXPECT_EQ(FontName(described.Get()), FontName(assigned.Get()));
    // Assigning no font is accepted with success.
    EXPECT_EQ(control->putref_ScaleFont(nullptr), S_OK);

    // Through IDispatch the font goes by reference; a plain put is no member.
    Variant font;
    font.vt = VT_DISPATCH;
    // The Variant releases its pointer when cleared, so it needs a reference of its own beside the
    // one `assigned` keeps.
    font.pdispVal = assigned.Copy();
    const DISPID id = IdOf(Object(), L"ScaleFont");
    EXPECT_EQ(Invoke(Object(), id, DISPATCH_PROPERTYPUTREF, {&font}), S_OK);
    EXPECT_EQ(Invoke(Object(), id, DISPATCH_PROPERTYPUT, {&font}), DISP_E_MEMBERNOTFOUND);
    Variant read;
    ASSERT_EQ(Invoke(Object(), id, DISPATCH_PROPERTYGET, {}, &read), S_OK);
    ASSERT_EQ(read.vt, VT_DISPATCH);
    // The same font assigned by either route yields the same realised size.
    EXPECT_EQ(FontSize(reinterpret_cast<IFontDisp*>(read.pdispVal)).int64, realised);
}

}  // namespace
}  // namespace spectrel2::windows::test
