// The registered type library as hosts read it: the library, the dual
// interface's slots, the events, the enumerations and the class.

#include <map>
#include <string>
#include <vector>

#include "tests/windows/component.hpp"

namespace spectrel2::windows::test {
namespace {

// Loads the type library through its registry entries and walks it with ITypeLib and ITypeInfo,
// comparing names, identifiers, types and flags with tables written out in the tests. SetUp loads
// the library anew for each test, and Info then finds a type in it by GUID. Attribute, function
// and variable descriptions belong to the object that handed them out and go back through its
// matching Release call, so values needed later are copied first. Strings come back as BSTRs that
// the caller frees. The dual interface has two descriptions, one for dispatch and one for the
// table of operations, and the tests pick the one that shows what they check.
class TypeLibrary : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        // Asks for version 2.0 under locale 0. The lookup goes through the registry, so it fails
        // unless the module is registered.
        ASSERT_HRESULT_SUCCEEDED(LoadRegTypeLib(LIBID_OMBRIXSPECTREL2Lib, 2, 0, 0, library.Put()));
    }
    // A failed lookup records a failure but still returns, with a null pointer. Callers that go on
    // to use the result should assert on it first.
    ComPtr<ITypeInfo> Info(REFGUID guid) {
        ComPtr<ITypeInfo> info;
        EXPECT_HRESULT_SUCCEEDED(library->GetTypeInfoOfGuid(guid, info.Put()));
        return info;
    }
    // MEMBERID_NIL asks about the type itself, any other identifier about one member. Both strings
    // are fetched and freed whichever one is wanted.
    static std::wstring Documentation(ITypeInfo& info, MEMBERID id, bool help) {
        BSTR name = nullptr, doc = nullptr;
        info.GetDocumentation(id, &name, &doc, nullptr, nullptr);
        // GetDocumentation leaves a null BSTR where there is no text. A std::wstring must not be
        // built from null, so that case becomes an empty string.
        std::wstring text = (help ? doc : name) ? (help ? doc : name) : L"";
        SysFreeString(name);
        SysFreeString(doc);
        return text;
    }
    ComPtr<ITypeLib> library;
};

TEST_F(TypeLibrary, DescribesItself) {
    TLIBATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(library->GetLibAttr(&attributes));
    EXPECT_TRUE(IsEqualGUID(attributes->guid, LIBID_OMBRIXSPECTREL2Lib));
    EXPECT_EQ(attributes->lcid, 0x409u);
    EXPECT_EQ(attributes->wMajorVerNum, 2);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    // The library must be built for the same pointer size as this process.
    EXPECT_EQ(attributes->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    library->ReleaseTLibAttr(attributes);
    BSTR name = nullptr, help = nullptr;
    // Index -1 stands for the library itself, not for one of its types.
    ASSERT_HRESULT_SUCCEEDED(library->GetDocumentation(-1, &name, &help, nullptr, nullptr));
    EXPECT_STREQ(name, L"OMBRIXSPECTREL2Lib");
    EXPECT_STREQ(help, L"OmbrixSpectrel 2.0 Type Library");
    SysFreeString(name);
    SysFreeString(help);
}

// One expected operation. Its position in the array matters as much as its fields, because the
// offset in the table of operations is worked out from it.
struct Slot {
    const wchar_t* name;
    INVOKEKIND kind;
    MEMBERID id;
    // Compared for property setters only. Getters are checked by their parameter flags, and
    // methods skip the parameter checks.
    VARTYPE parameter;  // the single parameter's type (VT_EMPTY: as the enumeration / none)
};

TEST_F(TypeLibrary, TheDualInterfaceHasItsSlotsInOrder) {
    const ComPtr<ITypeInfo> dispatchInfo = Info(IID_ISpectrel2);
    ASSERT_TRUE(dispatchInfo);
    TYPEATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(dispatchInfo->GetTypeAttr(&attributes));
    EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
    // A dual interface shows up as a dispatch interface with this flag, and its other half has to
    // be asked for separately.
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
    dispatchInfo->ReleaseTypeAttr(attributes);
    EXPECT_EQ(Documentation(*dispatchInfo.Get(), MEMBERID_NIL, true), L"ISpectrel2 Interface");

    // The interface half of the dual interface: the table of operations.
    HREFTYPE reference = 0;
    // Index -1 is the special value that leads from the dispatch half of a dual interface to its
    // interface half. It fails for a type that is not dual.
    ASSERT_HRESULT_SUCCEEDED(dispatchInfo->GetRefTypeOfImplType(-1, &reference));
    ComPtr<ITypeInfo> info;
    ASSERT_HRESULT_SUCCEEDED(dispatchInfo->GetRefTypeInfo(reference, info.Put()));
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attributes));
    EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
    EXPECT_EQ(attributes->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION),
              TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);
    info->ReleaseTypeAttr(attributes);

    constexpr INVOKEKIND get = INVOKE_PROPERTYGET, put = INVOKE_PROPERTYPUT, method = INVOKE_FUNC;
    // The order is the binary contract: a client compiled against the interface calls by position,
    // so a new operation may only go at the end. A getter and its setter are two slots with one
    // identifier. ScaleFont is set by reference because it is an object, and ArrayFrequency and
    // ArrayChannels have no setter.
    const Slot slots[] = {
        {L"_OnTimer", method, 1, VT_EMPTY},           {L"SetFormatArray", method, 2, VT_EMPTY},
        {L"SendArray", method, 3, VT_PTR},            {L"BackColor", get, 10, VT_PTR},
        {L"BackColor", put, 10, VT_USERDEFINED},      {L"GridColor", get, 11, VT_PTR},
        {L"GridColor", put, 11, VT_USERDEFINED},      {L"ScaleColor", get, 12, VT_PTR},
        {L"ScaleColor", put, 12, VT_USERDEFINED},     {L"TextColor", get, 13, VT_PTR},
        {L"TextColor", put, 13, VT_USERDEFINED},      {L"LineColorLeft", get, 14, VT_PTR},
        {L"LineColorLeft", put, 14, VT_USERDEFINED},  {L"LineColorRight", get, 15, VT_PTR},
        {L"LineColorRight", put, 15, VT_USERDEFINED}, {L"BorderColor", get, 16, VT_PTR},
        {L"BorderColor", put, 16, VT_USERDEFINED},    {L"VisType", get, 17, VT_PTR},
        {L"VisType", put, 17, VT_USERDEFINED},        {L"GridVisible", get, 18, VT_PTR},
        {L"GridVisible", put, 18, VT_BOOL},           {L"ScaleXVisible", get, 19, VT_PTR},
        {L"ScaleXVisible", put, 19, VT_BOOL},         {L"ScaleYVisible", get, 20, VT_PTR},
        {L"ScaleYVisible", put, 20, VT_BOOL},         {L"BorderStyle", get, 21, VT_PTR},
        {L"BorderStyle", put, 21, VT_USERDEFINED},    {L"ScaleFont", get, 22, VT_PTR},
        {L"ScaleFont", INVOKE_PROPERTYPUTREF, 22, VT_PTR},
        {L"ArrayFrequency", get, 23, VT_PTR},         {L"WindowArraySize", get, 24, VT_PTR},
        {L"WindowArraySize", put, 24, VT_I4},         {L"GridYMin", get, 25, VT_PTR},
        {L"GridYMin", put, 25, VT_I4},                {L"GridYMax", get, 26, VT_PTR},
        {L"GridYMax", put, 26, VT_I4},                {L"ArrayChannels", get, 27, VT_PTR},
        {L"WindowFFTType", get, 28, VT_PTR},          {L"WindowFFTType", put, 28, VT_USERDEFINED},
    };
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attributes));
    // Copied out because the attributes are released before the loop. An interface counts only the
    // functions it declares itself, without those it inherits.
    const UINT count = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);
    // Must stop the test on a mismatch, since the loop below indexes the expected slots up to this
    // count.
    ASSERT_EQ(count, std::size(slots));

    for (UINT i = 0; i < count; ++i) {
        const Slot& slot = slots[i];
        // Names the slot in each failure message from the body of the loop.
        SCOPED_TRACE(std::string(slot.name, slot.name + wcslen(slot.name)));
        FUNCDESC* function = nullptr;
        ASSERT_HRESULT_SUCCEEDED(info->GetFuncDesc(i, &function));
        // After IUnknown's three and IDispatch's four operations.
        EXPECT_EQ(function->oVft, static_cast<SHORT>((7 + i) * sizeof(void*)));
        EXPECT_EQ(function->memid, slot.id);
        EXPECT_EQ(function->invkind, slot.kind);
        // In the interface half every operation returns an HRESULT, and a property's value comes
        // back through a parameter. The dispatch half would show the value itself as the return
        // type.
        EXPECT_EQ(function->elemdescFunc.tdesc.vt, VT_HRESULT);
        EXPECT_EQ(Documentation(*info.Get(), function->memid, false), slot.name);

        // A getter has one parameter, the pointer through which the value is returned. The count
        // is asserted first, as reading the description of a missing parameter would run past the
        // array.
        if (slot.kind == get) {
            ASSERT_EQ(function->cParams, 1);
            EXPECT_EQ(function->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
        } else if (slot.kind != method) {
            ASSERT_EQ(function->cParams, 1);
            EXPECT_EQ(function->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
            // Separates plain types from named ones: GridYMin takes a VT_I4, while BackColor takes
            // a VT_USERDEFINED that refers to another type description.
            EXPECT_EQ(function->lprgelemdescParam[0].tdesc.vt, slot.parameter);
        }

        BSTR help = nullptr;
        info->GetDocumentation(function->memid, nullptr, &help, nullptr, nullptr);
        // For example \"method SendArray\" and \"property BackColor\".
        const std::wstring expected = std::wstring(slot.kind == method ? L"method " : L"property ") + slot.name;
        // Accessors share their help string; the first one found answers.
        EXPECT_EQ(std::wstring(help ? help : L""), expected);
        SysFreeString(help);
        info->ReleaseFuncDesc(function);
    }
}

// Hosts and the stock colour page know a colour property by its type: the
// OLE_COLOR alias of the standard automation library stdole2.
TEST_F(TypeLibrary, ColourPropertiesAreOfStdole2sColourType) {
    constexpr GUID kOleColor = {0x66504301, 0xbe0f, 0x101a, {0x8b, 0xbb, 0x00, 0xaa, 0x00, 0x30, 0x0c, 0xab}};
    constexpr GUID kStdole2 = {0x00020430, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    // The table of operations' half of the dual interface, whose accessors
    // declare the parameter as the caller passes it.
    const ComPtr<ITypeInfo> dispatchInfo = Info(IID_ISpectrel2);
    ASSERT_TRUE(dispatchInfo);
    HREFTYPE reference = 0;
    ASSERT_HRESULT_SUCCEEDED(dispatchInfo->GetRefTypeOfImplType(-1, &reference));
    ComPtr<ITypeInfo> info;
    ASSERT_HRESULT_SUCCEEDED(dispatchInfo->GetRefTypeInfo(reference, info.Put()));
    // GetFuncIndexOfMemId is an operation of ITypeInfo2, so the plain interface is not enough
    // here.
    const ComPtr<ITypeInfo2> described = info.As<ITypeInfo2>();
    ASSERT_TRUE(described);
    for (const wchar_t* property : {L"BackColor", L"GridColor", L"ScaleColor", L"TextColor", L"LineColorLeft",
                                    L"LineColorRight", L"BorderColor"}) {
        SCOPED_TRACE(std::string(property, property + wcslen(property)));
        // Getter and setter share one identifier, so the kind is needed to tell their functions
        // apart.
        for (const INVOKEKIND kind : {INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT}) {
            LPOLESTR name[] = {const_cast<LPOLESTR>(property)};
            MEMBERID id = DISPID_UNKNOWN;
            ASSERT_HRESULT_SUCCEEDED(info->GetIDsOfNames(name, 1, &id));
            UINT index = 0;
            ASSERT_HRESULT_SUCCEEDED(described->GetFuncIndexOfMemId(id, kind, &index));
            FUNCDESC* function = nullptr;
            ASSERT_HRESULT_SUCCEEDED(info->GetFuncDesc(index, &function));
            const TYPEDESC* type = &function->lprgelemdescParam[0].tdesc;
            // The getter's parameter is a pointer to the colour, the setter's the colour itself.
            // Following the pointer once brings both to the same type, and the checks below serve
            // for either.
            if (kind == INVOKE_PROPERTYGET) {
                ASSERT_EQ(type->vt, VT_PTR);
                type = type->lptdesc;
            }
            ASSERT_EQ(type->vt, VT_USERDEFINED);
            ComPtr<ITypeInfo> alias;
            // The type description lies inside the function description, so its reference has to
            // be resolved before that is released on the next line.
            ASSERT_HRESULT_SUCCEEDED(info->GetRefTypeInfo(type->hreftype, alias.Put()));
            info->ReleaseFuncDesc(function);

            TYPEATTR* attributes = nullptr;
            ASSERT_HRESULT_SUCCEEDED(alias->GetTypeAttr(&attributes));
            // The alias keeps its own identity. A property declared as a plain 32-bit integer
            // would carry the same values but would already have failed the VT_USERDEFINED check.
            EXPECT_EQ(attributes->typekind, TKIND_ALIAS);
            EXPECT_TRUE(IsEqualGUID(attributes->guid, kOleColor));
            alias->ReleaseTypeAttr(attributes);
            EXPECT_EQ(Documentation(*alias.Get(), MEMBERID_NIL, false), L"OLE_COLOR");
            ComPtr<ITypeLib> home;
            UINT position = 0;
            // Asks which library the alias lives in. This tells the imported type from a copy of
            // the same name declared in the control's own library.
            ASSERT_HRESULT_SUCCEEDED(alias->GetContainingTypeLib(home.Put(), &position));
            // Hides the fixture's member of the same name until the end of this block.
            TLIBATTR* library = nullptr;
            ASSERT_HRESULT_SUCCEEDED(home->GetLibAttr(&library));
            EXPECT_TRUE(IsEqualGUID(library->guid, kStdole2));
            home->ReleaseTLibAttr(library);
        }
    }
}

// Named arguments in scripting hosts and the hints in editors come from these names, so renaming a
// parameter can break callers.
TEST_F(TypeLibrary, MethodsNameTheirParameters) {
    const ComPtr<ITypeInfo> info = Info(IID_ISpectrel2);
    const struct {
        MEMBERID id;
        std::vector<std::wstring> names;
    } methods[] = {
        {2, {L"SetFormatArray", L"Frequency", L"nChannels"}},
        {3, {L"SendArray", L"InpArray"}},
    };
    for (const auto& method : methods) {
        // One more than the longest expected list, so an extra parameter shows up in the
        // comparison instead of being cut off.
        BSTR names[4] = {};
        UINT count = 0;
        // GetNames puts the method's own name first and its parameters after it in order, hence
        // the method name at the head of each expected list.
        ASSERT_HRESULT_SUCCEEDED(info->GetNames(method.id, names, 4, &count));
        // The names are copied before the BSTRs are freed, and only the first count entries were
        // filled in.
        std::vector<std::wstring> got(names, names + count);
        for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
        EXPECT_EQ(got, method.names) << method.id;
    }
}

TEST_F(TypeLibrary, TheEventInterfaceAndEnumerations) {
    const ComPtr<ITypeInfo> events = Info(DIID__ISpectrel2Events);
    ASSERT_TRUE(events);
    EXPECT_EQ(Documentation(*events.Get(), MEMBERID_NIL, false), L"_ISpectrel2Events");
    EXPECT_EQ(Documentation(*events.Get(), MEMBERID_NIL, true), L"_ISpectrel2Events Interface");
    const struct {
        const wchar_t* name;
        MEMBERID id;
        SHORT parameters;
    } members[] = {{L"MouseMove", 1, 4}, {L"MouseUp", 2, 4}, {L"MouseDown", 3, 4}, {L"MouseClick", 4, 2},
                   {L"MouseDblClick", 5, 0}};
    // Looks the event up by name, as a host does, then uses the identifier it got to fetch the
    // help string.
    for (const auto& member : members) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(member.name)};
        MEMBERID id = DISPID_UNKNOWN;
        ASSERT_HRESULT_SUCCEEDED(events->GetIDsOfNames(names, 1, &id));
        EXPECT_EQ(id, member.id);
        EXPECT_EQ(Documentation(*events.Get(), id, true), std::wstring(L"method ") + member.name);
    }

    // Every enumeration constant by name.
    const std::map<std::wstring, std::map<std::wstring, LONG>> enumerations = {
        {L"FrequencyConstants",
         {{L"FQ_96_KHZ", 96000}, {L"FQ_88_KHZ", 88200}, {L"FQ_48_KHZ", 48000}, {L"FQ_44_KHZ", 44100},
          {L"FQ_32_KHZ", 32000}, {L"FQ_24_KHZ", 24000}, {L"FQ_22_KHZ", 22050}, {L"FQ_16_KHZ", 16000},
          {L"FQ_12_KHZ", 12000}, {L"FQ_11_KHZ", 11025}, {L"FQ_8_KHZ", 8000}, {L"FQ_6_KHZ", 6000}}},
        {L"ChannelsConstants", {{L"MONO", 1}, {L"STEREO", 2}}},
        {L"VisTypeConstants",
         {{L"vtAnalog", 0}, {L"vtFFTLinear", 1}, {L"vtFFTNormal", 2}, {L"vtFFTFire", 3}, {L"vtFFTGlass", 4},
          {L"vtFFTKryptonite", 5}}},
        {L"BorderTypeConstants", {{L"bNone", 0}, {L"bSingle", 1}, {L"bLowered", 2}, {L"bRaised", 3}}},
        {L"FFTWindowEnum",
         {{L"fftWindowNone", 0}, {L"fftWindowWelch", 1}, {L"fftWindowBartlett", 2}, {L"fftWindowHanning", 3},
          {L"fftWindowHamming", 4}}},
    };
    // Collected from the whole library and compared in one go, so an enumeration or constant that
    // is missing, extra or changed in value fails the test. The maps sort by name, so the order of
    // declaration plays no part.
    std::map<std::wstring, std::map<std::wstring, LONG>> found;
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        ComPtr<ITypeInfo> info;
        ASSERT_HRESULT_SUCCEEDED(library->GetTypeInfo(i, info.Put()));
        TYPEATTR* attributes = nullptr;
        info->GetTypeAttr(&attributes);
        // Interfaces, the class and other types are passed over, but their attributes are still
        // released below.
        if (attributes->typekind == TKIND_ENUM) {
            // The entry is made even if the enumeration has no constants, so an empty one would
            // show up as a difference too.
            auto& constants = found[Documentation(*info.Get(), MEMBERID_NIL, false)];
            for (UINT v = 0; v < attributes->cVars; ++v) {
                VARDESC* variable = nullptr;
                info->GetVarDesc(v, &variable);
                // An enumeration's members are constants, for which lpvarValue points to the
                // value. It belongs to the variable description and is copied before the release.
                constants[Documentation(*info.Get(), variable->memid, false)] = variable->lpvarValue->lVal;
                info->ReleaseVarDesc(variable);
            }
        }
        info->ReleaseTypeAttr(attributes);
    }
    EXPECT_EQ(found, enumerations);
}

TEST_F(TypeLibrary, TheClassNamesItsDefaultInterfaceAndSource) {
    const ComPtr<ITypeInfo> info = Info(CLSID_Spectrel2);
    ASSERT_TRUE(info);
    EXPECT_EQ(Documentation(*info.Get(), MEMBERID_NIL, false), L"Spectrel2");
    EXPECT_EQ(Documentation(*info.Get(), MEMBERID_NIL, true), L"Spectrel2 Class");
    TYPEATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attributes));
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    // Tells hosts that they can create the class themselves.
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FCANCREATE);
    // The loop below reads exactly two entries, so any other count ends the test here.
    ASSERT_EQ(attributes->cImplTypes, 2);
    info->ReleaseTypeAttr(attributes);
    // In the order the class lists them. Both are defaults, one for calls into the control and one
    // for events. The source flag marks the interface that the control calls and the host
    // implements.
    const struct {
        GUID iid;
        INT flags;
    } implemented[] = {{IID_ISpectrel2, IMPLTYPEFLAG_FDEFAULT},
                       {DIID__ISpectrel2Events, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
    for (UINT i = 0; i < 2; ++i) {
        INT flags = 0;
        HREFTYPE reference = 0;
        ComPtr<ITypeInfo> type;
        ASSERT_HRESULT_SUCCEEDED(info->GetImplTypeFlags(i, &flags));
        ASSERT_HRESULT_SUCCEEDED(info->GetRefTypeOfImplType(i, &reference));
        // GetRefTypeOfImplType gives only a handle, which has meaning for this type information
        // alone and has to be resolved through it.
        ASSERT_HRESULT_SUCCEEDED(info->GetRefTypeInfo(reference, type.Put()));
        TYPEATTR* typeAttributes = nullptr;
        type->GetTypeAttr(&typeAttributes);
        EXPECT_TRUE(IsEqualGUID(typeAttributes->guid, implemented[i].iid)) << i;
        type->ReleaseTypeAttr(typeAttributes);
        // Compares the whole flag word, so an additional flag such as restricted would fail as
        // well.
        EXPECT_EQ(flags, implemented[i].flags) << i;
    }
}

}  // namespace
}  // namespace spectrel2::windows::test
