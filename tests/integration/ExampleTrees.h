#ifndef INTEGRATION_EXAMPLE_TREES_H
#define INTEGRATION_EXAMPLE_TREES_H

// The trees the shipped example alignments (data/example-dna.nex and
// data/example-protein.nex) were simulated on, as Newick text: the topology
// given to fixed-tree chains on those alignments.

inline constexpr const char* kDnaTree =
    "(((Arvina_lenta:0.08,Arvina_ruba:0.11):0.06,(Belso_major:0.14,(Belso_minor:0.05,"
    "Belso_parva:0.07):0.09):0.05):0.04,((Corvel_alta:0.12,Corvel_nana:0.10):0.10,"
    "((Dumra_ferox:0.09,Dumra_mitis:0.13):0.07,Estel_solus:0.22):0.06):0.05);";
inline constexpr const char* kProteinTree =
    "((Halva_prima:0.21,(Halva_secunda:0.12,Halva_tertia:0.15):0.10):0.08,((Morin_cava:0.18,"
    "Morin_lata:0.16):0.12,(Tessa_borea:0.25,(Tessa_nota:0.11,Tessa_austra:0.14):0.09):0.07):0.06);";

#endif
