#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/CompressorEngine.h"
#include "processor/HistoryEntry.h"
#include "processor/HushelProcessor.h"
#include "processor/ParameterLayout.h"
#include "processor/SlotState.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// The plug-in's processor: buses, the 43 parameters, the engine, the values
// published for the editor, the comparison slots, the undo history and the
// saved state.
class VantorProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorListener
{
public:
    // Records an undo step on the message thread once a gesture has ended.
    class Later : public juce::AsyncUpdater
    {
    public:
        ~Later() override;
        void handleAsyncUpdate() override;

        std::function<void()> callback;
    };

    VantorProcessor();
    ~VantorProcessor() override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* processor, const juce::AudioProcessorListener::ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* processor, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* processor, int parameterIndex) override;

    // Slot and history operations, message thread only.
    SlotState captureCurrentSlot() const;
    HistoryEntry makeHistoryEntry() const;
    void clearHistoryIfRequested();
    void recordHistory();
    void flushPendingGesture();
    void selectSlot (int slot);
    void copyToOtherSlot();
    void undo();
    void redo();
    void setStereoMode (int mode);

    // The tree's own properties ("preset", "uiSize", "graphView"), message
    // thread only; they wait for a restore running on another thread, so they
    // are not for parameter listener callbacks.
    juce::var stateProperty (const juce::Identifier& name) const;
    void setStateProperty (const juce::Identifier& name, const juce::var& value);

    juce::AudioProcessorValueTreeState parameterState;
    // The parameters of parameterState by section.
    const ParameterReferences parameters;

    // Published for the editor, which reads them only through EditorFeed
    // (processor/EditorFeed.h); that header says who writes each value, on
    // which thread, and how the editor's read is safe.
    std::atomic<float> gainReductionDb[2] { { 0.0f }, { 0.0f } };
    std::atomic<std::uint64_t> levelAccumulators[2] { { 0 }, { 0 } };
    std::atomic<int> historyApplyCounter { 0 };
    std::atomic<bool> sidechainPresent { false };
    std::atomic<float> sidechainPeak { 0.0f };
    std::atomic<int> stateLoadCounter { 0 };

    CompressorEngine engine;
    HushelProcessor hushel;

    // The key filter's settings as the key parameters ask for them now (a value
    // that is not finite counts as its parameter's default); the engine takes
    // them before every block and the editor draws its curve from them.
    KeyFilterSettings keyFilterSettings() const;

    // Packs a level sum and a sample count the way levelAccumulators holds them.
    static std::uint64_t packLevel (float sum, float count);
    static float levelSumOf (std::uint64_t word);
    static float levelCountOf (std::uint64_t word);

    // The comparison slot and the undo history, for the slot and history
    // operations above, on the message thread. A restore, which a host may
    // run on another thread, replaces otherSlot and activeSlot under
    // slotLock. The editor reads activeSlot through EditorFeed, and history
    // and historyPosition for its UNDO and REDO buttons.
    std::vector<juce::RangedAudioParameter*> trackedParameters;
    SlotState otherSlot;
    std::atomic<int> activeSlot { 0 };
    juce::CriticalSection slotLock;
    std::vector<HistoryEntry> history;
    int historyPosition = -1;

private:
    static BusesProperties makeBusesProperties();
    bool isBypassed() const;
    void processAudio (juce::AudioBuffer<float>& buffer, bool active);
    void pushParametersToEngine (bool active);
    float keyValue (int parameter) const;
    void publishKeyPeak (const float* key1, const float* key2, int numSamples);
    void publishMeters (bool active);
    bool isTrackedGesture (int parameterIndex) const;
    void applyHistoryEntry (const HistoryEntry& entry);
    void onGestureSettled();
    juce::String currentPresetName() const;
    void setPresetName (const juce::String& name);
    juce::ValueTree makeOtherSlotTree() const;
    void setParametersMissingFrom (const juce::XmlElement& document);
    int readOtherSlot (const juce::XmlElement& element, SlotState& slot) const;
    void installOtherSlot (SlotState&& slot, int newActiveSlot);

    // Raised by reset on any thread, taken by the next block.
    std::atomic<bool> resetRequested { false };
    int numChannels = 0;
    std::atomic<float>* mainParameterValues[9] {};
    float mainParameterDefaults[9] {};
    bool gestureActive = false;
    bool applyingHistoryEntry = false;
    std::atomic<bool> historyClearRequested { false };
    Later later;
    // A host may save or restore on a thread other than the message thread:
    // restoreLock is held while a restore replaces parameterState.state, and
    // saveLock while a save copies it; writers of the tree take both.
    juce::CriticalSection restoreLock, saveLock;
    std::atomic<double> lastBypassOnMs { -1.0e9 };
    std::atomic<bool> processedSinceReset { false };
    std::atomic<float>* keyParameterValues[19] {};
    float keyParameterDefaults[19] {};
    juce::AudioParameterBool* bypassParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorProcessor)
};
