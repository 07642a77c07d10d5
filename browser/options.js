'use strict';

const fields = ['enabled', 'extensions', 'minSizeMiB', 'queueDirectly'];

function show(options) {
  for (const name of fields) {
    const element = document.getElementById(name);
    if (element.type === 'checkbox')
      element.checked = Boolean(options[name]);
    else
      element.value = options[name];
  }
}

async function save() {
  const options = {};
  for (const name of fields) {
    const element = document.getElementById(name);
    options[name] = element.type === 'checkbox' ? element.checked
                  : element.type === 'number' ? Math.max(0, Number(element.value) || 0) : element.value;
  }
  await api.storage.local.set(options);
  document.getElementById('saved').textContent = 'Saved';
}

for (const name of fields)
  document.getElementById(name).addEventListener('change', save);
document.getElementById('reset').addEventListener('click', async () => {
  show(DEFAULT_OPTIONS);
  await save();
});
loadOptions().then(show);
