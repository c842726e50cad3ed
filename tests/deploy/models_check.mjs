// The manifest's documents validated by the Kubernetes API's own types (kubernetes-models:
// types and enum values; job_manifest_check.py checks the keys and combinations it lets
// through). Each must pass, and a copy with a wrong enum value must not.
import { readFileSync } from "node:fs";
import yaml from "js-yaml";
import { Job } from "kubernetes-models/batch/v1";
import { ConfigMap, PersistentVolumeClaim } from "kubernetes-models/v1";

const kinds = { Job, ConfigMap, PersistentVolumeClaim };
const documents = yaml.loadAll(readFileSync(process.argv[2], "utf8")).filter(Boolean);
let failed = 0;
const validate = (doc) => {
  const Model = kinds[doc.kind];
  if (!Model) throw new Error(`no model for ${doc.kind}`);
  new Model(doc).validate();
};
for (const doc of documents) {
  try {
    validate(doc);
    console.log(`ok ${doc.kind} ${doc.metadata.name}`);
  } catch (e) {
    failed++;
    console.log(`not ok ${doc.kind} ${doc.metadata?.name}: ${e.message}`);
  }
}
const job = structuredClone(documents.find((d) => d.kind === "Job"));
const faults = [
  ["completionMode", (j) => (j.spec.completionMode = "Indexd")],
  ["action", (j) => (j.spec.podFailurePolicy.rules[0].action = "FailIndx")],
  ["operator", (j) => (j.spec.podFailurePolicy.rules[0].onExitCodes.operator = "Inside")],
  ["backoffLimitPerIndex", (j) => (j.spec.backoffLimitPerIndex = "4")],
];
for (const [name, change] of faults) {
  const copy = structuredClone(job);
  change(copy);
  try {
    validate(copy);
    failed++;
    console.log(`not ok a wrong ${name} passed`);
  } catch {
    console.log(`ok a wrong ${name} refused`);
  }
}
const passed = documents.length + faults.length - failed;
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
