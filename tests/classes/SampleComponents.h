// Small component classes that exercise every kind of published property, a sub-object,
// a defined binary property and the loading protocol.
#pragma once

#include "host/classes/Classes.h"

#include <string>
#include <vector>

namespace sample {

enum TColor { clRed, clGreen, clBlue };
enum TOption { soA, soB, soC };
using TOptions = host::TSet<TOption>;

class TFont : public host::TPersistent {
public:
    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    const std::string& Name() const { return FName; }
    void SetName(std::string Value) { FName = std::move(Value); }
    void Assign(const host::TPersistent* Source) override;

private:
    int FSize = 10;
    std::string FName;
};

class TSample : public host::TComponent {
public:
    explicit TSample(host::TComponent* AOwner);
    ~TSample() override;

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(std::string Value) { FCaption = std::move(Value); }
    int Count() const { return FCount; }
    void SetCount(int Value) { FCount = Value; }
    // Like a stored Connected: only remembered while reading, applied by Loaded.
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    TOptions Options() const { return FOptions; }
    void SetOptions(TOptions Value) { FOptions = Value; }
    double Ratio() const { return FRatio; }
    void SetRatio(double Value) { FRatio = Value; }
    TSample* Link() const { return FLink; }
    void SetLink(TSample* Value);
    host::TStringList* Lines() const { return FLines.get(); }
    void SetLines(const host::TStrings& Value) { FLines->Assign(&Value); }
    TFont* Font() const { return FFont.get(); }
    const std::string& Password() const { return FPassword; }
    void SetPassword(std::string Value) { FPassword = std::move(Value); }

    // Carried as the defined binary property "Data", stored only when not empty.
    std::string Data;

    int LoadedCount = 0;
    bool LoadedSawLink = false;          // Link already resolved when Loaded ran
    bool LoadedWhileLoading = true;      // csLoading still set when Loaded ran
    bool ActiveSetWhileReading = false;  // SetActive(true) arrived with csReading set
    std::vector<std::string> Notifications;

    static int LiveCount;                // instances alive, to catch leaks

    void Loaded() override;
    void Notification(host::TComponent* AComponent, host::TOperation Operation) override;
    void DefineProperties(host::TFiler& Filer) override;

private:
    std::string FCaption;
    int FCount = 3;
    bool FActive = false;
    bool FStreamedActive = false;
    TColor FColor = clRed;
    TOptions FOptions;
    double FRatio = 0;
    TSample* FLink = nullptr;
    std::unique_ptr<host::TStringList> FLines = std::make_unique<host::TStringList>();
    std::unique_ptr<TFont> FFont = std::make_unique<TFont>();
    std::string FPassword;
};

// A descendant: inherits the table, publishes Count again with another default and adds
// Extra.
class TDerived : public TSample {
public:
    explicit TDerived(host::TComponent* AOwner) : TSample(AOwner) { SetCount(5); }
    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    int Extra() const { return FExtra; }
    void SetExtra(int Value) { FExtra = Value; }

private:
    int FExtra = 0;
};

void RegisterSampleClasses();

} // namespace sample
