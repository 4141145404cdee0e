/*
 * Publishes the properties of the sample components to the streaming code and gives their setters
 * the behaviour the form tests watch. Each class builds one table on first use, chained to its
 * ancestor's, and the reader and writer work through the getters and setters named there. While a
 * form is being read, SetActive only stores the value; Loaded applies it once links are in place.
 * SetLink and Notification together keep FLink from outliving the component it points to.
 */
#include "tests/classes/SampleComponents.h"

namespace sample {

using namespace host;

int TSample::LiveCount = 0;

const TClassInfo& TFont::StaticClassInfo() {
    static const TClassInfo Info = TClassBuilder<TFont>("TFont", &TPersistent::StaticClassInfo())
                                       .Integer("Size", &TFont::Size, &TFont::SetSize, 10)
                                       .String("Name", &TFont::Name, &TFont::SetName)
                                       .Build();
    return Info;
}

void TFont::Assign(const TPersistent* Source) {
    // The cast gives null for a null Source as well as for another class, so both end in the base
    // Assign.
    if (auto* Font = dynamic_cast<const TFont*>(Source)) {
        FSize = Font->FSize;
        FName = Font->FName;
        return;
    }
    TPersistent::Assign(Source);
}

TSample::TSample(TComponent* AOwner) : TComponent(AOwner) {
    ++LiveCount;
}

TSample::~TSample() {
    --LiveCount;
}

const TClassInfo& TSample::StaticClassInfo() {
    // A default given here has to agree with the field's initial value, as 3 does for Count and
    // FCount. The writer leaves out values equal to the default.
    static const TClassInfo Info =
        TClassBuilder<TSample>("TSample", &TComponent::StaticClassInfo())
            .String("Caption", &TSample::Caption, &TSample::SetCaption)
            .Integer("Count", &TSample::Count, &TSample::SetCount, 3)
            .Boolean("Active", &TSample::Active, &TSample::SetActive)
            .Enum("Color", &TSample::Color, &TSample::SetColor, {"clRed", "clGreen", "clBlue"}, clRed)
            .Set("Options", &TSample::Options, &TSample::SetOptions, {"soA", "soB", "soC"})
            .Float("Ratio", &TSample::Ratio, &TSample::SetRatio)
            .Component("Link", &TSample::Link, &TSample::SetLink)
            .Strings("Lines", &TSample::Lines, &TSample::SetLines)
            .Persistent("Font", &TSample::Font)
            .String("Password", &TSample::Password, &TSample::SetPassword)
            .NotStored()
            .Event("OnClick")
            .Build();
    return Info;
}

void TSample::SetActive(bool Value) {
    if (IsReading()) {
        ActiveSetWhileReading = Value;
        FStreamedActive = Value;
        return;
    }
    FActive = Value;
}

void TSample::SetLink(TSample* Value) {
    // The old registration is dropped before the pointer is overwritten, since afterwards nothing
    // would know whom to unregister from.
    if (FLink)
        FLink->RemoveFreeNotification(this);
    FLink = Value;
    if (FLink)
        FLink->FreeNotification(this);
}

void TSample::Loaded() {
    // Sampled before the base call, so it shows the state on entry.
    LoadedWhileLoading = IsLoading();
    TComponent::Loaded();
    ++LoadedCount;
    LoadedSawLink = FLink != nullptr;
    if (FStreamedActive)
        SetActive(true);
}

void TSample::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    Notifications.push_back((Operation == opInsert ? "+" : "-") + AComponent->Name());
    // The linked component is going away, so the pointer is cleared at once.
    if (Operation == opRemove && AComponent == FLink)
        FLink = nullptr;
}

void TSample::DefineProperties(TFiler& Filer) {
    TComponent::DefineProperties(Filer);
    Filer.DefineBinaryProperty(
        "Data",
        [this](TStream& S) {
            // The string is sized first because ReadBuffer fills existing storage.
            Data.assign(static_cast<std::size_t>(S.Size()), '\0');
            S.ReadBuffer(Data.data(), S.Size());
        },
        [this](TStream& S) { S.WriteBuffer(Data.data(), static_cast<std::int64_t>(Data.size())); },
        !Data.empty());
}

const TClassInfo& TDerived::StaticClassInfo() {
    // Count is published again with 5, matching the constructor's SetCount(5).
    static const TClassInfo Info = TClassBuilder<TDerived>("TDerived", &TSample::StaticClassInfo())
                                       .Integer("Count", &TDerived::Count, &TDerived::SetCount, 5)
                                       .Integer("Extra", &TDerived::Extra, &TDerived::SetExtra)
                                       .Build();
    return Info;
}

void RegisterSampleClasses() {
    // TFont is left out: it is no component and is only reached through TSample's Font.
    RegisterClasses({&TSample::StaticClassInfo(), &TDerived::StaticClassInfo()});
}

} // namespace sample
