'use strict';

const status = document.getElementById('status');
askHost({ type: 'ping' }).then((answer) => {
  if (!answer.ok) {
    status.className = 'missing';
    status.textContent = 'velmdi-native-host is missing or refused: ' + answer.error.replace(/\.$/, '') +
                         '. Downloads stay with the browser.';
  } else if (answer.velmdi) {
    status.className = 'ok';
    status.textContent = 'Velmora ' + answer.version + ' answers.';
  } else {
    status.className = 'ok';
    status.textContent = 'Velmora ' + answer.version + ' is installed; it starts with the next download.';
  }
});
document.getElementById('options').addEventListener('click', (event) => {
  event.preventDefault();
  // Firefox leaves the popup open over the options otherwise
  api.runtime.openOptionsPage().then(() => window.close());
});
