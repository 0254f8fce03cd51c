# The potentially hazardous asteroids of the bundled catalogue, the ten that come closest to
# the Earth's orbit, and a histogram of their MOIDs (pha_moid.png in the working folder).
import pathlib

import matplotlib.pyplot as plt
import orbsieve

catalogue = pathlib.Path(__file__).resolve().parent / "nea2019.dat"
pha = orbsieve.select(catalogue, planet=3, moid_model="exact",
                      moid=(None, 0.05), H=(None, 22))
print(len(pha), "potentially hazardous asteroids; the ten closest to the Earth's orbit:")
closest = pha.nsmallest(10, "moid_exact_au")
print(closest[["designation", "name", "H", "moid_exact_au"]].to_string(index=False))

pha["moid_exact_au"].plot.hist(bins=50)
plt.xlabel("MOID with the Earth (au)")
plt.ylabel("asteroids")
plt.savefig("pha_moid.png", dpi=150)
