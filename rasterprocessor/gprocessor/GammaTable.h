// The lookup tables of the second family's colour correction: a built-in
// calibration table per ink, with the job's contrast, brightness and gamma
// folded in once, on the first lookup after an adjustment.
//
// Tables are indexed by brightness (255 - ink) and hold the brightness to
// print instead; `getNewY`, `getNewM`, `getNewC` answer in inks. Column 0 of
// the calibration table fills the C table, column 1 the M table, column 2 the
// Y table. The three transforms use exactly the single and double precision
// steps the printers' calibration was made with; see GammaTable.cpp.
#pragma once

namespace tavprn::processor::raw::gprocessor::gammatable {

/// The built-in calibration table: 256 rows (brightness) x 3 columns (C, M,
/// Y), every column non-decreasing. Rows 0-37 are (58, 40, 30), 38 (60, 40,
/// 30), 64 (89, 71, 45), 128 (147, 131, 113), 192 (198, 184, 177), 249 (248,
/// 233, 237), 250 (255, 235, 255), 251-255 (255, 255, 255); the rows between
/// are linear per column, rounded half up.
extern const unsigned char (&gammaArray1)[256][3];

class IGammaTable {
public:
    virtual int getNewY(int ink) = 0;
    virtual int getNewM(int ink) = 0;
    virtual int getNewC(int ink) = 0;
    virtual void applyContrast(float contrast) = 0;
    virtual void applyBrightness(float brightness) = 0;
    virtual void applyGamma(float gamma) = 0;
    /// `table` holds rows x columns bytes, row by row.
    virtual void setTable(const unsigned char* table, int rows, int columns) = 0;
    virtual ~IGammaTable() = default;
};

class GammaTable final : public IGammaTable {
public:
    static constexpr float MIN_GAMMA_FACTOR = 0.4f;
    static constexpr float MAX_GAMMA_FACTOR = 2.2f;

    /// The calibration table, no adjustment (contrast 0, brightness 0, gamma 1).
    GammaTable();
    GammaTable(const GammaTable&) = delete;
    GammaTable& operator=(const GammaTable&) = delete;
    ~GammaTable() override;

    /// 255 - table[255 - ink] after folding; any ink outside 0..255 unchanged.
    int getNewY(int ink) override { return lookup(_y, ink); }
    int getNewM(int ink) override { return lookup(_m, ink); }
    int getNewC(int ink) override { return lookup(_c, ink); }
    /// Limited to -50..50, -50..50 and 0.4..2.2; each marks the tables for folding.
    void applyContrast(float contrast) override;
    void applyBrightness(float brightness) override;
    void applyGamma(float gamma) override;
    /// Accepted only with 256 rows and 3 columns; clears a pending fold.
    void setTable(const unsigned char* table, int rows, int columns) override;

    /// Whether the three tables could be allocated (otherwise every lookup
    /// answers the ink unchanged).
    bool isValid() const { return _y != nullptr && _m != nullptr && _c != nullptr; }
    /// Fresh tables with entry i = i.
    void setIdentityTable();
    /// Folds pending adjustments now.
    void transform();
    /// The three folded lookups, ink to new ink, for whole-plane loops.
    void inkTables(unsigned char y[256], unsigned char m[256], unsigned char c[256]);

    float getContrast() const { return _contrast; }
    float getBrightness() const { return _brightness; }
    float getGamma() const { return _gamma; }

    static int clipByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

private:
    int lookup(unsigned char* table, int ink)
    {
        transform();
        if (ink < 0 || ink > 255 || table == nullptr)
            return ink;
        return 255 - table[255 - ink];
    }

    unsigned char* _y = nullptr;
    unsigned char* _m = nullptr;
    unsigned char* _c = nullptr;
    float _contrast = 0;
    float _brightness = 0;
    float _gamma = 1.0f;
    bool _dirty = false;
};

} // namespace tavprn::processor::raw::gprocessor::gammatable
